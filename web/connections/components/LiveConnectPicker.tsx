import { Button, cn, Spinner } from "@heroui/react";
import { ArrowLeft, ChevronRight, Cloud, FolderKanban } from "lucide-react";
import { type ReactNode, useEffect, useState } from "react";
import { useTranslator } from "../../foundation/i18n";
import { NativeRefusal } from "../../foundation/native";
import { type CliAccount, type LiveProject, listCliAccounts, listLiveProjects, liveAccountsEnabled } from "../cli-accounts";
import { makeLiveConnection, saveConnection, setCurrentConnectionId } from "../connections";

type Step = "idle" | "accounts" | "projects" | "connecting";

interface PickerState {
  step: Step;
  accounts: CliAccount[];
  projects: LiveProject[];
  email: string | null;
  error: string | null;
  busy: boolean;
}

const IDLE: PickerState = { step: "idle", accounts: [], projects: [], email: null, error: null, busy: false };

function ChoiceRow({
  icon,
  primary,
  secondary,
  isDisabled,
  onPress,
  testId,
}: {
  icon: ReactNode;
  primary: string;
  secondary?: string;
  isDisabled?: boolean;
  onPress: () => void;
  testId?: string;
}) {
  return (
    <button
      type="button"
      disabled={isDisabled}
      data-testid={testId}
      onClick={onPress}
      className={cn(
        "flex w-full items-center gap-3 rounded-md border border-border px-3 py-2 text-left hover:bg-default/50",
        isDisabled && "pointer-events-none opacity-50",
      )}
    >
      <span className="flex size-9 shrink-0 items-center justify-center rounded-full bg-default text-sm font-medium">{icon}</span>
      <span className="min-w-0 flex-1">
        <span className="block truncate text-sm">{primary}</span>
        {secondary && <span className="block truncate text-xs text-muted">{secondary}</span>}
      </span>
      <ChevronRight size={16} aria-hidden className="text-muted" />
    </button>
  );
}

// A failure's own message; a refusal of the native command says only that the step failed.
function messageOf(error: unknown, fallback: string): string {
  return error instanceof Error && !(error instanceof NativeRefusal) ? error.message : fallback;
}

/** Turns a command-line account and one of its projects into a read-only live connection. */
export function LiveConnectPicker({ className, switchOnConnect = true }: { className?: string; switchOnConnect?: boolean }) {
  const t = useTranslator();
  const [state, setState] = useState<PickerState>(IDLE);
  const update = (change: Partial<PickerState>) => setState((previous) => ({ ...previous, ...change }));
  useEffect(() => () => setState(IDLE), []);
  if (!liveAccountsEnabled()) return null;

  const start = async () => {
    update({ busy: true, error: null });
    try {
      const accounts = await listCliAccounts();
      update(accounts.length === 0 ? { error: t("live.noCliAccounts") } : { step: "accounts", accounts });
    } catch (error) {
      update({ error: messageOf(error, t("live.failedToLoadCliAccounts")) });
    } finally {
      update({ busy: false });
    }
  };

  const chooseAccount = async (email: string) => {
    update({ email, busy: true, error: null });
    try {
      const projects = await listLiveProjects(email);
      update(projects.length === 0 ? { error: t("live.noFirebaseProjects") } : { step: "projects", projects });
    } catch (error) {
      update({ error: messageOf(error, t("live.failedToLoadProjects")) });
    } finally {
      update({ busy: false });
    }
  };

  const chooseProject = (projectId: string) => {
    update({ step: "connecting", busy: true });
    try {
      const connection = makeLiveConnection(projectId, state.email ?? "", "readonly");
      saveConnection(connection);
      if (switchOnConnect) setCurrentConnectionId(connection.connectionId);
      setState(IDLE);
    } catch (error) {
      update({ step: "projects", busy: false, error: messageOf(error, t("live.failedToConnect")) });
    }
  };

  const errorText = state.error && <p className="text-sm text-danger" data-testid="live-picker-error">{state.error}</p>;

  if (state.step === "idle") {
    return (
      <div className={cn("flex flex-col gap-2", className)}>
        <Button size="sm" variant="primary" isDisabled={state.busy} onPress={() => void start()} data-testid="live-connect">
          <Cloud size={14} aria-hidden />
          {t("live.connectToLive")}
        </Button>
        {errorText}
      </div>
    );
  }

  if (state.step === "connecting") {
    return (
      <div className={cn("flex flex-col items-center gap-2 rounded-lg border border-border p-6", className)}>
        <Spinner size="sm" />
        <span className="text-sm">{t("live.connecting")}</span>
      </div>
    );
  }

  const isAccounts = state.step === "accounts";
  return (
    <div className={cn("flex flex-col gap-3 rounded-lg border border-border p-4", className)}>
      <div className="flex items-center gap-2">
        <Button
          size="sm"
          variant="ghost"
          onPress={() =>
            isAccounts ? setState(IDLE) : update({ step: "accounts", projects: [], email: null, error: null })
          }
        >
          <ArrowLeft size={14} aria-hidden />
          {isAccounts ? t("common.cancel") : t("live.backToAccounts")}
        </Button>
        {state.busy && <Spinner size="sm" />}
      </div>
      <div>
        <h3 className="text-sm font-medium">{isAccounts ? t("live.selectCliAccount") : t("live.selectFirebaseProject")}</h3>
        <p className="text-xs text-muted">{isAccounts ? t("live.configurationDescription") : state.email}</p>
      </div>
      {isAccounts ? (
        <div className="flex flex-col gap-2">
          {state.accounts.map((account) => (
            <ChoiceRow
              key={account.email}
              icon={account.email.charAt(0).toUpperCase()}
              primary={account.email}
              isDisabled={state.busy}
              onPress={() => void chooseAccount(account.email)}
              testId={`live-account-${account.email}`}
            />
          ))}
        </div>
      ) : (
        <div className="flex max-h-64 flex-col gap-2 overflow-y-auto">
          {state.projects.map((project) => (
            <ChoiceRow
              key={project.projectId}
              icon={<FolderKanban size={16} aria-hidden />}
              primary={project.projectId}
              secondary={project.displayName}
              isDisabled={state.busy}
              onPress={() => chooseProject(project.projectId)}
              testId={`live-project-${project.projectId}`}
            />
          ))}
        </div>
      )}
      {errorText}
    </div>
  );
}
