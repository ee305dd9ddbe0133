// Which Auth features a connection offers.
import { useMemo } from "react";
import { isLiveConnection, useCurrentConnection, type Connection } from "../connections/connections";
import { isReadWrite } from "../journal/index";

export interface AuthCapabilities {
  canWrite: boolean;
  canBulkCreate: boolean;
  canAutoFill: boolean;
  canRandomAvatar: boolean;
  canManageProviders: boolean;
  canChangeUserUid: boolean;
  canCustomizeMfaFactorUid: boolean;
  showMfaSection: boolean;
}

export function getAuthCapabilities(connection: Connection | null | undefined): AuthCapabilities {
  const canWrite = connection ? isReadWrite(connection) : false;
  const emulated = !isLiveConnection(connection);
  return {
    canWrite,
    canBulkCreate: emulated && canWrite,
    canAutoFill: emulated && canWrite,
    canRandomAvatar: emulated && canWrite,
    canManageProviders: emulated,
    canChangeUserUid: emulated,
    canCustomizeMfaFactorUid: emulated,
    showMfaSection: emulated,
  };
}

export function useAuthCapabilities(): AuthCapabilities {
  const connection = useCurrentConnection();
  return useMemo(() => getAuthCapabilities(connection), [connection]);
}
