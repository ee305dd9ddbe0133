import { KeyRound, Mail, Phone, type LucideIcon } from "lucide-react";
import type { HTMLAttributes } from "react";
import { useTheme } from "../../foundation/settings";
import { getSignInProvider } from "../user-record";

interface ThemedFile {
  light: string;
  dark?: string;
}

export const PROVIDER_ICONS: Record<string, ThemedFile> = {
  "google.com": { light: "google.svg" },
  "facebook.com": { light: "facebook.svg" },
  "github.com": { light: "github-light.svg", dark: "github-dark.svg" },
  "apple.com": { light: "apple-light.svg", dark: "apple-dark.svg" },
  "microsoft.com": { light: "microsoft.svg" },
  "twitter.com": { light: "x-light.svg", dark: "x-dark.svg" },
  "playgames.google.com": { light: "google-play-games.svg" },
  "gc.apple.com": { light: "apple-game-center.svg" },
  "yahoo.com": { light: "yahoo.svg" },
  oidc: { light: "oidc.svg" },
};

const PROVIDER_GLYPHS: Record<string, LucideIcon> = { password: Mail, phone: Phone, saml: KeyRound };

export function providerIconFile(providerId: string, theme: string): string | undefined {
  const file = PROVIDER_ICONS[providerId];
  if (!file) return undefined;
  return `/provider-icons/${theme === "dark" && file.dark ? file.dark : file.light}`;
}

const ICON_CLASS = "inline-flex size-6 shrink-0 items-center justify-center rounded-md bg-default";

// `className` and other attributes go on the icon's own element (a table row adds its tooltip there).
export function ProviderIcon({ providerId, alt, className, ...rest }: { providerId: string; alt?: string } & HTMLAttributes<HTMLSpanElement>) {
  const theme = useTheme();
  const provider = getSignInProvider(providerId);
  if (!provider) return null;
  const file = providerIconFile(providerId, theme);
  const Glyph = PROVIDER_GLYPHS[providerId];
  return (
    <span {...rest} role="img" aria-label={alt ?? provider.name} data-provider-id={providerId} className={className ? `${ICON_CLASS} ${className}` : ICON_CLASS}>
      {file ? <img src={file} alt="" className="size-4 object-contain" /> : Glyph ? <Glyph size={14} aria-hidden /> : null}
    </span>
  );
}
