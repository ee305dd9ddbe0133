import { Button, cn } from "@heroui/react";
import { PlainSwitch } from "../../ui/widgets/inputs";
import { Cloud, Download, RefreshCw, Server, Settings as SettingsIcon } from "lucide-react";
import { type ReactNode, useCallback, useEffect, useRef, useState } from "react";
import { APP_VERSION } from "../../foundation/app";
import { isDesktopShell } from "../../foundation/desktop";
import { useTranslator } from "../../foundation/i18n";
import { browserLanguage, isSupportedLocale } from "../../foundation/locales";
import { disableAutostart, enableAutostart, isAutostartEnabled } from "../../foundation/plugins/autostart";
import {
  useLocale,
  useSetLocale,
  useSetShowBadgeForDeniedRequests,
  useSetShowMenuBarIcon,
  useSetShowMissingIndexNotifications,
  useSetTheme,
  useShowBadgeForDeniedRequests,
  useShowMenuBarIcon,
  useShowMissingIndexNotifications,
  useTheme,
} from "../../foundation/settings";
import { IS_MAC_DESKTOP } from "../layout/use-is-fullscreen";
import { shellSlots } from "../slots";
import { ProgressLine, useUpdater } from "../updates/UpdateNotification";
import { showToast } from "../../ui/widgets/toast";
import {
  activeSectionAt,
  enableMissingIndexNotifications,
  LANGUAGE_NAMES,
  SECTION_SCROLL_OFFSET_PX,
  SETTINGS_SECTIONS,
  type SettingsSection,
} from "./settings-logic";
import { appLog } from "../../foundation/logging";

const SCROLL_PAUSE_MS = 500;

function Section({ id, title, description, badge, children }: { id: SettingsSection; title: string; description?: string; badge?: ReactNode; children: ReactNode }) {
  return (
    <section id={`settings-section-${id}`} data-settings-section={id} className="flex flex-col gap-3 py-6">
      <div>
        <h2 id={`settings-heading-${id}`} className="flex items-center gap-2 text-base font-semibold">
          {title}
          {badge}
        </h2>
        {description && <p className="mt-1 text-sm text-muted">{description}</p>}
      </div>
      {children}
    </section>
  );
}

function SettingSwitch(props: {
  label: string;
  description?: string;
  isSelected: boolean;
  isDisabled?: boolean;
  onChange: (value: boolean) => void;
  testId: string;
}) {
  return (
    <div className="flex items-center justify-between gap-4 py-2">
      <div className="min-w-0">
        <div className="text-sm">{props.label}</div>
        {props.description && <div className="text-xs text-muted">{props.description}</div>}
      </div>
      <PlainSwitch isSelected={props.isSelected} isDisabled={props.isDisabled} onChange={props.onChange} label={props.label} data-testid={props.testId} />
    </div>
  );
}

function useLaunchAtLogin() {
  const [enabled, setEnabled] = useState(false);
  const [loading, setLoading] = useState(isDesktopShell());
  const [updating, setUpdating] = useState(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    if (isDesktopShell()) {
      isAutostartEnabled()
        .then((value) => mounted.current && setEnabled(Boolean(value)))
        .catch((error: unknown) => console.debug("Failed to load launch at login setting:", error))
        .finally(() => mounted.current && setLoading(false));
    }
    return () => {
      mounted.current = false;
    };
  }, []);
  const change = useCallback(async (value: boolean) => {
    setUpdating(true);
    try {
      await (value ? enableAutostart() : disableAutostart());
      if (mounted.current) setEnabled(value);
    } catch (error) {
      appLog.error("Failed to update launch at login setting:", error);
    } finally {
      if (mounted.current) setUpdating(false);
    }
  }, []);
  return { enabled, busy: loading || updating, change };
}

function GeneralSection() {
  const t = useTranslator();
  const locale = useLocale();
  const setLocale = useSetLocale();
  const theme = useTheme();
  const setTheme = useSetTheme();
  const missingIndex = useShowMissingIndexNotifications();
  const setMissingIndex = useSetShowMissingIndexNotifications();
  const badge = useShowBadgeForDeniedRequests();
  const setBadge = useSetShowBadgeForDeniedRequests();
  const trayIcon = useShowMenuBarIcon();
  const setTrayIcon = useSetShowMenuBarIcon();
  const markDeniedRequestsSeen = shellSlots.useMarkDeniedRequestsSeen();
  const launchAtLogin = useLaunchAtLogin();
  const systemLanguage = browserLanguage();

  const onMissingIndexChange = async (value: boolean) => {
    if (!value) return setMissingIndex(false);
    const outcome = await enableMissingIndexNotifications();
    setMissingIndex(outcome === "enabled");
    if (outcome === "permission-required") showToast({ title: t("settings.notificationPermissionRequired"), color: "warning" });
    if (outcome === "failed") showToast({ title: t("settings.notificationPermissionError"), color: "danger" });
  };

  return (
    <Section id="general" title={t("settings.general")}>
      <div className="flex items-center justify-between gap-4">
        <label htmlFor="settings-language" className="text-sm">
          {t("settings.language")}
        </label>
        <select
          id="settings-language"
          aria-label={t("aria.selectLanguage")}
          className="min-w-56 rounded-lg border border-border bg-surface px-2 py-1.5 text-sm"
          value={locale}
          onChange={(event) => isSupportedLocale(event.target.value) && setLocale(event.target.value)}
          data-testid="settings-language"
        >
          {LANGUAGE_NAMES.map(({ code, name, flag }) => (
            <option key={code} value={code}>
              {`${flag} ${name}${code === systemLanguage ? ` (${t("settings.system")})` : ""}`}
            </option>
          ))}
        </select>
      </div>
      <h3 className="mt-2 text-sm font-semibold text-muted">{t("settings.appearance")}</h3>
      <SettingSwitch label={t("settings.darkMode")} isSelected={theme === "dark"} onChange={(on) => setTheme(on ? "dark" : "light")} testId="settings-dark-mode" />
      <h3 className="mt-2 text-sm font-semibold text-muted">{t("settings.notifications")}</h3>
      <SettingSwitch
        label={t("settings.showMissingIndexNotifications")}
        description={t("settings.showMissingIndexNotificationsDescription")}
        isSelected={missingIndex}
        onChange={(on) => void onMissingIndexChange(on)}
        testId="settings-missing-index-notifications"
      />
      <SettingSwitch
        label={t("settings.showBadgeForDeniedRequests")}
        description={t("settings.showBadgeForDeniedRequestsDescription")}
        isSelected={badge}
        onChange={(on) => {
          setBadge(on);
          if (!on) markDeniedRequestsSeen();
        }}
        testId="settings-denied-badge"
      />
      <h3 className="mt-2 text-sm font-semibold text-muted">{t("settings.appBehavior")}</h3>
      <SettingSwitch
        label={IS_MAC_DESKTOP ? t("settings.showMenuBarIcon") : t("settings.showTrayIcon")}
        description={IS_MAC_DESKTOP ? t("settings.showMenuBarIconDescription") : t("settings.showTrayIconDescription")}
        isSelected={trayIcon}
        onChange={setTrayIcon}
        testId="settings-tray-icon"
      />
      {isDesktopShell() && (
        <SettingSwitch
          label={t("settings.launchAtLogin")}
          description={t("settings.launchAtLoginDescription")}
          isSelected={launchAtLogin.enabled}
          isDisabled={launchAtLogin.busy}
          onChange={(on) => void launchAtLogin.change(on)}
          testId="settings-launch-at-login"
        />
      )}
    </Section>
  );
}

function UpdatesSection() {
  const t = useTranslator();
  const updater = useUpdater();
  const { availableUpdate, isChecking, isDownloading, isInstalling, downloadProgress, error } = updater;
  const busy = isDownloading || isInstalling;
  return (
    <Section id="updates" title={t("settings.updates")}>
      <div className="flex items-center justify-between gap-4">
        <span className="text-sm" data-testid="settings-version">{`${t("settings.version")} ${APP_VERSION}`}</span>
        <Button size="sm" variant="secondary" isPending={isChecking} onPress={() => void updater.checkForUpdates({ showNoUpdateMessage: true })} data-testid="settings-check-for-updates">
          {!isChecking && <RefreshCw size={14} aria-hidden />}
          {t("settings.checkForUpdates")}
        </Button>
      </div>
      {availableUpdate && (
        <div className="flex flex-col gap-1">
          <div className="flex items-center justify-between gap-4">
            <div>
              <div className="text-sm font-medium">{t("settings.updateAvailable")}</div>
              <div className="text-xs text-muted">{`${t("settings.version")} ${availableUpdate.version}`}</div>
            </div>
            <Button size="sm" variant="primary" isPending={busy} onPress={() => void updater.downloadAndInstall()} data-testid="settings-download-and-restart">
              {!busy && <Download size={14} aria-hidden />}
              {isInstalling ? t("settings.installing") : isDownloading ? t("settings.downloading") : t("settings.downloadAndRestart")}
            </Button>
          </div>
          {isDownloading && <ProgressLine value={downloadProgress} label={t("aria.downloadProgress")} />}
        </div>
      )}
      {!availableUpdate && error && (
        <p className="text-xs text-muted" data-testid="settings-update-message">
          {error}
        </p>
      )}
    </Section>
  );
}

const NAV_ICONS: Record<SettingsSection, ReactNode> = {
  emulator: <Server size={16} aria-hidden />,
  live: <Cloud size={16} aria-hidden />,
  general: <SettingsIcon size={16} aria-hidden />,
  updates: <Download size={16} aria-hidden />,
};

export function SettingsPage() {
  const t = useTranslator();
  const [active, setActive] = useState<SettingsSection>("emulator");
  const scroller = useRef<HTMLDivElement>(null);
  const paused = useRef(false);
  const hasAnyConnection = shellSlots.useHasAnyConnection();
  const { EmulatorSection, LiveSection } = shellSlots.settingsConnectionSections;

  useEffect(() => {
    const area = scroller.current;
    if (!area) return;
    const track = () => {
      if (paused.current) return;
      const containerTop = area.getBoundingClientRect().top;
      const tops = SETTINGS_SECTIONS.map((id) => document.getElementById(`settings-section-${id}`)?.getBoundingClientRect().top ?? Infinity);
      setActive(SETTINGS_SECTIONS[activeSectionAt(tops, containerTop)]!);
    };
    track();
    area.addEventListener("scroll", track, { passive: true });
    window.addEventListener("resize", track);
    return () => {
      area.removeEventListener("scroll", track);
      window.removeEventListener("resize", track);
    };
  }, []);

  const goTo = (id: SettingsSection) => {
    setActive(id);
    const area = scroller.current;
    const section = document.getElementById(`settings-section-${id}`);
    if (!area || !section) return;
    paused.current = true;
    const top = section.getBoundingClientRect().top - area.getBoundingClientRect().top + area.scrollTop - SECTION_SCROLL_OFFSET_PX;
    area.scrollTo?.({ top, behavior: "smooth" });
    setTimeout(() => (paused.current = false), SCROLL_PAUSE_MS);
  };

  const navItem = (id: SettingsSection) => (
    <button
      key={id}
      type="button"
      onClick={() => goTo(id)}
      aria-current={active === id ? "true" : undefined}
      className={cn("flex w-full items-center gap-2 rounded-md px-2 py-1.5 text-left text-sm", active === id ? "bg-default font-medium" : "text-muted hover:bg-default/60")}
      data-testid={`settings-nav-${id}`}
    >
      {NAV_ICONS[id]}
      {t(`settings.${id}`)}
    </button>
  );

  return (
    <div className="flex min-h-0 flex-1" data-testid="settings-page">
      <nav aria-label={t("settings.title")} className="flex w-52 shrink-0 flex-col gap-1 border-r border-border p-3">
        <div className="px-2 pb-1 text-xs font-semibold text-muted uppercase">{t("settings.connections")}</div>
        {navItem("emulator")}
        {navItem("live")}
        <div className="my-2" />
        {navItem("general")}
        {navItem("updates")}
      </nav>
      <div ref={scroller} className="relative min-h-0 flex-1 overflow-y-auto" data-testid="settings-scroll">
        <div className="settings-content-atmosphere pointer-events-none absolute inset-0" aria-hidden />
        <div className="relative mx-auto max-w-[42rem] px-6 pb-24">
          {!hasAnyConnection && (
            <div role="note" className="mt-6 rounded-lg border border-warning/40 bg-warning/10 p-3" data-testid="settings-connect-project">
              <div className="text-sm font-semibold">{t("settings.connectProjectTitle")}</div>
              <div className="text-xs text-muted">{t("settings.connectProjectDescription")}</div>
            </div>
          )}
          <Section id="emulator" title={t("settings.emulator")} description={t("settings.emulatorConnectionsDescription")}>
            {EmulatorSection && <EmulatorSection />}
          </Section>
          <Section
            id="live"
            title={t("settings.live")}
            description={t("live.configurationDescription")}
            badge={<span className="rounded-full bg-warning/15 px-2 py-0.5 text-xs text-warning">{t("live.beta")}</span>}
          >
            {LiveSection && <LiveSection />}
          </Section>
          <GeneralSection />
          <UpdatesSection />
        </div>
      </div>
    </div>
  );
}
