// The test bench (/qa): hand-run checks of channel synchronisation on a scratch store.
import { Wifi, WifiOff } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { alertAsync } from '../host';
import type { QualityAssurancePorts } from './ports';
import { QaBench, type Mark, type QaBooking, type TerminalLine } from './qa-bench';

const LINE_MARKS: Record<Mark, string> = { ok: '✅', fail: '❌', warn: '⚠️' };

function LineMark({ mark }: { mark?: Mark }) {
  return mark ? <>{LINE_MARKS[mark]} </> : null;
}

const TESTS = [
  {
    key: 'priority',
    title: '1. Prioridad Canales',
    line: 'Simula conflicto Booking vs Airbnb. Booking debe ganar automáticamente.',
  },
  {
    key: 'update',
    title: '2. Actualización',
    line: 'Verifica que un cambio de fecha no duplica la reserva, sino que la actualiza.',
  },
  {
    key: 'cancel',
    title: '3. Cancelación',
    line: "Un evento eliminado del feed debe marcarse como 'cancelled' en DB.",
  },
  {
    key: 'stress',
    title: '6. Stress Test iOS',
    line: 'Inserta 500 eventos y mide latencia de reconciliación.',
  },
] as const;

type TestKey = (typeof TESTS)[number]['key'];

export function createQualityAssurancePage(ports: QualityAssurancePorts) {
  function QualityAssurancePage() {
    return <QualityAssurance ports={ports} />;
  }
  QualityAssurancePage.displayName = 'QualityAssurance';
  return QualityAssurancePage;
}

export function QualityAssurance({ ports }: { ports: QualityAssurancePorts }) {
  const [lines, setLines] = useState<TerminalLine[]>([]);
  const [bookings, setBookings] = useState<QaBooking[]>([]);
  const [online, setOnline] = useState(() => ports.network.isOnline());
  const [running, setRunning] = useState(false);
  const bench = useRef<QaBench | null>(null);

  useEffect(() => {
    // The scratch store lives as long as the page is shown.
    const own = new QaBench(
      ports.createSyncEngine,
      (line) => setLines((previous) => [line, ...previous]),
      (message) => alertAsync(message),
    );
    bench.current = own;
    void own.open();
    return () => {
      if (bench.current === own) bench.current = null;
      void own.close();
    };
  }, [ports]);

  useEffect(() => ports.network.subscribe(setOnline), [ports]);

  // One run at a time: two syncs of the one unit would interleave.
  const run = async (work: (b: QaBench) => Promise<unknown>) => {
    const own = bench.current;
    if (!own || running) return;
    setRunning(true);
    try {
      await work(own);
      setBookings(await own.unitBookings());
    } finally {
      setRunning(false);
    }
  };

  const runTest = (key: TestKey) =>
    run((b) => {
      if (key === 'priority') return b.testPriority();
      if (key === 'update') return b.testUpdate();
      if (key === 'cancel') return b.testCancellation();
      return b.testStress();
    });

  const confirmed = bookings.filter((b) => b.status === 'confirmed');
  const cancelled = bookings.filter((b) => b.status === 'cancelled');
  return (
    <section data-page="QualityAssurance" className="space-y-6 p-4 sm:p-6">
      <header className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <h1 className="text-2xl font-bold">Centro de Calidad</h1>
          <p className="text-sm text-slate-600">Suite de pruebas manuales y diagnósticos del sistema.</p>
        </div>
        <span
          data-testid="network"
          className={`flex items-center gap-1 rounded-full px-3 py-1 text-sm ${online ? 'bg-emerald-100 text-emerald-700' : 'bg-red-100 text-red-700'}`}
        >
          {online ? <Wifi className="h-4 w-4" aria-hidden /> : <WifiOff className="h-4 w-4" aria-hidden />}
          {online ? 'Red Online' : 'Red Offline'}
        </span>
      </header>

      <button
        type="button"
        disabled={running}
        onClick={() => void run((b) => b.setup())}
        className="rounded-lg bg-slate-800 px-4 py-2 text-white disabled:opacity-50"
      >
        Reset Entorno QA
      </button>

      <div className="grid gap-3 sm:grid-cols-2 lg:grid-cols-4">
        {TESTS.map((t) => (
          <div
            key={t.key}
            data-test={t.title}
            className="space-y-2 rounded-xl border border-slate-200 bg-white p-4"
          >
            <h2 className="font-semibold">{t.title}</h2>
            <p className="text-xs text-slate-600">{t.line}</p>
            <button
              type="button"
              disabled={running}
              onClick={() => void runTest(t.key)}
              className="rounded-lg bg-indigo-600 px-3 py-1.5 text-sm text-white disabled:opacity-50"
            >
              Ejecutar Test
            </button>
          </div>
        ))}
      </div>

      <div className="space-y-2">
        <h2 className="font-semibold">Terminal de Salida</h2>
        <div
          data-testid="terminal"
          className="max-h-96 overflow-auto rounded-xl bg-slate-900 p-3 font-mono text-xs text-slate-100"
        >
          {lines.length === 0 ? (
            <div className="text-slate-300">Listo para pruebas...</div>
          ) : (
            lines.map((l, i) => (
              <div key={lines.length - i} data-line>
                [{l.time}] <LineMark mark={l.mark} />
                {l.text}
              </div>
            ))
          )}
        </div>
      </div>

      <div className="space-y-2">
        <h2 className="font-semibold">Estado Actual (QA Unit)</h2>
        <div className="flex flex-wrap gap-2" data-testid="unit-state">
          {bookings.length === 0 ? (
            <span className="text-sm text-slate-500">Sin reservas activas</span>
          ) : (
            <>
              {confirmed.map((b) => (
                <span key={b.id} className="rounded-full bg-emerald-100 px-2 py-0.5 text-xs text-emerald-800">
                  {b.source}: {b.check_in}
                </span>
              ))}
              {cancelled.map((b) => (
                <span
                  key={b.id}
                  className="rounded-full bg-slate-200 px-2 py-0.5 text-xs text-slate-600 line-through"
                >
                  {b.source}
                </span>
              ))}
            </>
          )}
        </div>
      </div>
    </section>
  );
}
