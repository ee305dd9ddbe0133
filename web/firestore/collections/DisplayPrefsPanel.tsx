import { Button, cn, Popover } from "@heroui/react";
import "../../ui/kit-styles.css";
import { useAtom } from "jotai";
import { Check, RotateCcw, Settings2 } from "lucide-react";
import { Fragment } from "react";
import { useTranslator } from "../../foundation/i18n";
import { HintTooltip } from "../../ui/widgets/tooltip";
import { DEFAULT_FIRESTORE_DISPLAY_PREFS, formatGeoPoint, formatNumber, formatTimestamp, type FirestoreDisplayPrefs } from "../values/display-logic";
import { firestoreDisplayPrefsAtom } from "../values/display-prefs";

export const DISPLAY_PREFS_EXAMPLE_DATE = new Date("1983-10-14T20:30:23.000Z");
export const DISPLAY_PREFS_EXAMPLE_GEOPOINT = { latitude: 53.867901, longitude: 10.704431 };
export const DISPLAY_PREFS_EXAMPLE_NUMBER = 12345.67;

type PrefKey = keyof FirestoreDisplayPrefs;
interface OptionSpec<K extends PrefKey> {
  key: K;
  value: FirestoreDisplayPrefs[K];
  label: string;
  example: (prefs: FirestoreDisplayPrefs) => string;
}

function DisplayPrefOption({ selected, disabled, label, example, onPress, testId }: { selected: boolean; disabled: boolean; label: string; example: string; onPress: () => void; testId: string }) {
  return (
    <button
      type="button"
      disabled={disabled}
      aria-pressed={selected}
      data-testid={testId}
      onClick={onPress}
      className={cn(
        "flex w-full items-start gap-2 rounded-md px-2 py-1.5 text-left",
        selected && !disabled && "bg-default",
        disabled ? "cursor-not-allowed opacity-40" : "hover:bg-default/60",
      )}
    >
      <Check size={14} aria-hidden className={cn("mt-0.5 shrink-0", !selected && "invisible")} />
      <span className="flex min-w-0 flex-col">
        <span className="text-sm font-medium">{label}</span>
        <span className="truncate font-mono text-[11px] text-muted">{example}</span>
      </span>
    </button>
  );
}

/** Where the browser's timestamps, geopoints and numbers take their display form. */
export function DisplayPrefsPanel() {
  const t = useTranslator();
  const [prefs, setPrefs] = useAtom(firestoreDisplayPrefsAtom);
  const date = DISPLAY_PREFS_EXAMPLE_DATE;
  const groups: { title: string; options: OptionSpec<PrefKey>[] }[] = [
    {
      title: t("firestore.displayPrefs.timestamp"),
      options: [
        { key: "timestampFormat", value: "local", label: t("firestore.displayPrefs.timestampLocal"), example: (p) => formatTimestamp(date, { ...p, timestampFormat: "local" }) },
        { key: "timestampFormat", value: "iso", label: "ISO", example: () => date.toISOString() },
      ],
    },
    {
      title: t("firestore.displayPrefs.timeZone"),
      options: [
        { key: "timestampTimeZone", value: "local", label: t("firestore.displayPrefs.timeZoneLocal"), example: (p) => formatTimestamp(date, { ...p, timestampFormat: "local", timestampTimeZone: "local" }) },
        { key: "timestampTimeZone", value: "utc", label: t("firestore.displayPrefs.timeZoneUtc"), example: (p) => formatTimestamp(date, { ...p, timestampFormat: "local", timestampTimeZone: "utc" }) },
      ],
    },
    {
      title: t("firestore.displayPrefs.geopoint"),
      options: [
        { key: "geopointFormat", value: "degrees", label: t("firestore.displayPrefs.geopointDegrees"), example: (p) => formatGeoPoint(DISPLAY_PREFS_EXAMPLE_GEOPOINT, { ...p, geopointFormat: "degrees" }) },
        { key: "geopointFormat", value: "decimal", label: t("firestore.displayPrefs.geopointDecimal"), example: (p) => formatGeoPoint(DISPLAY_PREFS_EXAMPLE_GEOPOINT, { ...p, geopointFormat: "decimal" }) },
      ],
    },
    {
      title: t("firestore.displayPrefs.number"),
      options: [
        { key: "numberFormat", value: "raw", label: t("firestore.displayPrefs.numberRaw"), example: (p) => formatNumber(DISPLAY_PREFS_EXAMPLE_NUMBER, { ...p, numberFormat: "raw" }) },
        { key: "numberFormat", value: "locale", label: t("firestore.displayPrefs.numberLocale"), example: (p) => formatNumber(DISPLAY_PREFS_EXAMPLE_NUMBER, { ...p, numberFormat: "locale" }) },
      ],
    },
  ];
  const isDefault = (Object.keys(DEFAULT_FIRESTORE_DISPLAY_PREFS) as PrefKey[]).every((key) => prefs[key] === DEFAULT_FIRESTORE_DISPLAY_PREFS[key]);
  return (
    <Popover>
      <HintTooltip label={t("firestore.displayPrefs.tooltip")}>
        <Button isIconOnly variant="ghost" size="sm" className="size-8 min-w-8" aria-label={t("aria.firestoreDisplayPrefs")} data-testid="firestore-display-prefs">
          <Settings2 size={16} />
        </Button>
      </HintTooltip>
      <Popover.Content placement="bottom end" className="w-80 max-w-[calc(100vw-2rem)]">
        <Popover.Dialog aria-label={t("firestore.displayPrefs.title")}>
          <div className="flex items-center justify-between pb-1">
            <span className="text-sm font-semibold">{t("firestore.displayPrefs.title")}</span>
            <HintTooltip label={t("firestore.displayPrefs.resetDefaults")}>
              <Button
                isIconOnly
                size="sm"
                variant="ghost"
                aria-label={t("firestore.displayPrefs.resetDefaults")}
                isDisabled={isDefault}
                onPress={() => setPrefs(DEFAULT_FIRESTORE_DISPLAY_PREFS)}
                data-testid="firestore-display-prefs-reset"
              >
                <RotateCcw size={14} />
              </Button>
            </HintTooltip>
          </div>
          {groups.map((group, index) => (
            <Fragment key={group.title + index}>
              {index >= 2 && <hr className="my-1 border-border" />}
              <div className="flex flex-col gap-0.5 py-1">
                <span className="px-2 text-[10px] font-medium tracking-wide text-muted uppercase">{group.title}</span>
                <div className="grid grid-cols-2 gap-1">
                  {group.options.map((option) => (
                    <DisplayPrefOption
                      key={String(option.value)}
                      selected={prefs[option.key] === option.value}
                      disabled={option.key === "timestampTimeZone" && prefs.timestampFormat === "iso"}
                      label={option.label}
                      example={option.example(prefs)}
                      onPress={() => setPrefs((previous: FirestoreDisplayPrefs) => ({ ...previous, [option.key]: option.value }))}
                      testId={`firestore-display-pref-${option.key}-${option.value}`}
                    />
                  ))}
                </div>
              </div>
            </Fragment>
          ))}
        </Popover.Dialog>
      </Popover.Content>
    </Popover>
  );
}
