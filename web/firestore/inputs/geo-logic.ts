// Latitude and longitude drafts of the geopoint inputs. No DOM.

export interface GeoPointPair {
  latitude: number;
  longitude: number;
}

const isNumber = (value: unknown): value is number => typeof value === "number";

export function geoPointPairOf(value: unknown): GeoPointPair {
  if (value !== null && typeof value === "object") {
    const { latitude, longitude } = value as { latitude?: unknown; longitude?: unknown };
    if (isNumber(latitude) && isNumber(longitude)) return { latitude, longitude };
  }
  return { latitude: 0, longitude: 0 };
}

export function parseGeoPointText(text: string): GeoPointPair {
  try {
    const parsed = JSON.parse(text) as { latitude?: unknown; longitude?: unknown } | null;
    if (parsed === null || typeof parsed !== "object") return { latitude: 0, longitude: 0 };
    return { latitude: isNumber(parsed.latitude) ? parsed.latitude : 0, longitude: isNumber(parsed.longitude) ? parsed.longitude : 0 };
  } catch {
    return { latitude: 0, longitude: 0 };
  }
}

/** Each text read as a leading decimal number ("12abc" is 12); a text with none keeps the fallback's coordinate. */
export function geoPointFromDrafts(latitudeText: string, longitudeText: string, fallback: GeoPointPair): GeoPointPair {
  const latitude = parseFloat(latitudeText);
  const longitude = parseFloat(longitudeText);
  return {
    latitude: Number.isNaN(latitude) ? fallback.latitude : latitude,
    longitude: Number.isNaN(longitude) ? fallback.longitude : longitude,
  };
}

export const geoPointJson = (pair: GeoPointPair) => JSON.stringify({ latitude: pair.latitude, longitude: pair.longitude });
