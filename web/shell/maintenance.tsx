import { useEffect, useId, useState } from 'react';
import { ModalDialog } from '../dialog';
import {
  getMaintenanceModeReason,
  isMaintenanceModeOn,
  subscribeTopic,
  type MaintenanceModeDetail,
} from '../store';

export function useMaintenanceMode(): MaintenanceModeDetail {
  const [state, setState] = useState<MaintenanceModeDetail>(() => ({
    enabled: isMaintenanceModeOn(),
    reason: getMaintenanceModeReason(),
  }));
  useEffect(
    () =>
      subscribeTopic<Partial<MaintenanceModeDetail> | null>('maintenance:changed', (detail) =>
        setState({ enabled: Boolean(detail?.enabled), reason: detail?.reason ?? null }),
      ),
    [],
  );
  return state;
}

/** Blocks the window while a critical operation runs. */
export function MaintenanceModeOverlay({ reason }: { reason: string | null }) {
  const titleId = useId();
  return (
    <ModalDialog
      className="fixed inset-0 z-[99999] flex items-center justify-center bg-black/35"
      alert
      labelledBy={titleId}
    >
      <div className="w-[420px] max-w-[90%] rounded-2xl bg-white p-6 shadow-2xl">
        <h2 id={titleId} className="mb-2 text-lg font-bold text-slate-900">
          Mantenimiento en curso...
        </h2>
        <p className="text-sm text-slate-600">
          {reason || 'Procesando operacion critica. No cierres la app.'}
        </p>
      </div>
    </ModalDialog>
  );
}
