// The profile tab's tools: developer mode, the diagnostics shortcut and closing the project.
import { Activity, LogOut } from 'lucide-react';
import { useState } from 'react';
import { useNavigate } from 'react-router-dom';
import type { SettingsEnv, SettingsPorts } from './ports';
import { Card, Switch } from './ui';

export const DEBUG_MODE_KEY = 'varnelo_debug_mode';
const CLOSE_RELOAD_MS = 500;

function readDebugMode(env: Pick<SettingsEnv, 'storage'>): boolean {
  try {
    return env.storage()?.getItem(DEBUG_MODE_KEY) === 'true';
  } catch {
    return false;
  }
}

export function ProjectTools({
  ports,
  env,
}: {
  ports: Pick<SettingsPorts, 'closeProject'>;
  env: Pick<SettingsEnv, 'storage' | 'reload' | 'confirm'>;
}) {
  const navigate = useNavigate();
  const [debug] = useState(() => readDebugMode(env));

  const setDebug = (on: boolean) => {
    try {
      const storage = env.storage();
      if (on) storage?.setItem(DEBUG_MODE_KEY, 'true');
      else storage?.removeItem(DEBUG_MODE_KEY);
    } catch {
      // storage refused: nothing to keep
    }
    env.reload();
  };

  const close = async () => {
    if (!(await env.confirm('¿Estás seguro de que quieres cerrar este proyecto?'))) return;
    // kept open (its changes could not be saved): a reload would drop them
    if ((await ports.closeProject()) === false) return;
    setTimeout(env.reload, CLOSE_RELOAD_MS);
  };

  return (
    <div className="grid gap-6 lg:grid-cols-2">
      <Card title="Modo Desarrollador">
        <Switch
          label="Activar Modo Debug"
          line="Muestra paneles flotantes con contadores reales de datos."
          checked={debug}
          onChange={setDebug}
        />
        <div className="flex items-center justify-between gap-3 border-t border-slate-100 pt-3">
          <div className="flex gap-2">
            <Activity className="mt-0.5 h-4 w-4 shrink-0 text-slate-500" aria-hidden />
            <div>
              <p className="text-sm font-medium text-slate-800">Panel de Diagnóstico</p>
              <p className="text-xs text-slate-500">
                Verifica la salud del sistema, tablas y contadores en tiempo real.
              </p>
            </div>
          </div>
          <button
            type="button"
            className="rounded-lg border border-slate-300 px-3 py-1.5 text-sm"
            onClick={() => navigate('/diagnostics')}
          >
            Abrir
          </button>
        </div>
      </Card>
      <Card title="Gestión del Proyecto">
        <div className="flex items-center justify-between gap-3">
          <div>
            <p className="text-sm font-medium text-slate-800">Cerrar Proyecto Actual</p>
            <p className="text-xs text-slate-500">Vuelve a la pantalla de inicio para cambiar de proyecto.</p>
          </div>
          <button
            type="button"
            className="inline-flex shrink-0 items-center gap-1 rounded-lg border border-red-300 px-3 py-1.5 text-sm text-red-700 hover:bg-red-50"
            onClick={() => void close()}
          >
            <LogOut className="h-4 w-4" aria-hidden />
            Cerrar Sesión
          </button>
        </div>
      </Card>
    </div>
  );
}
