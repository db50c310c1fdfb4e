import { AlertTriangle, CheckCircle2, Lock, Plus } from 'lucide-react';
import { Fragment, memo, useEffect, useMemo, useState } from 'react';
import { confirmAsync } from '../host';
import type { Apartment } from '../pricing';
import { CloseButton } from './dialog-parts';
import { generalLists, type Booking, type ConflictPair } from './page-model';
import { channelDates, channelProject } from './ports';
import { ProvisionalReviewPanel } from './ProvisionalReviewPanel';
import { blockDates, keepBooking, type ResolutionDeps } from './resolutions';
import type { ChannelConnection } from './store';
import { ModalDialog } from '../dialog';

const deps = (): ResolutionDeps => ({
  store: channelProject().store(),
  saveProject: () => channelProject().saveProject(),
});

const guestOf = (b: Booking) => (b.guest_name ?? '').trim() || (b.summary ?? '').trim() || 'Reserva Externa';

function BookingChoice({ b, onKeep }: { b: Booking; onKeep: () => void }) {
  const dates = channelDates();
  return (
    <button
      type="button"
      data-keep={b.id}
      onClick={(e) => {
        e.stopPropagation();
        onKeep();
      }}
      className="min-w-0 flex-1 space-y-0.5 rounded-xl border border-slate-200 bg-white p-2 text-left text-xs hover:border-indigo-400"
    >
      <p className="truncate font-bold text-slate-900" data-guest>
        {guestOf(b)}
      </p>
      <p className="text-slate-700" data-dates>
        {dates.formatRangeForUser(b.check_in, b.check_out)}
      </p>
      <p className="flex flex-wrap items-center gap-1 font-bold text-slate-800">
        {b.source}
        {b.source === 'BOOKING' && (
          <span className="rounded bg-blue-100 px-1 text-[10px] text-blue-700">Prio Alta</span>
        )}
      </p>
      <p className="truncate text-slate-600" title={b.summary || 'Sin detalles'}>
        {b.summary || 'Reserva Externa'}
      </p>
      <p className="truncate font-mono text-[10px] text-slate-400">UID: {b.external_ref ?? ''}</p>
      <p className="font-bold">{String(b.total_price ?? 0)}€</p>
    </button>
  );
}

/** One loose block; drawn again only when what it shows changed (a re-read gives new rows). */
const BlockRow = memo(function BlockRow({
  id,
  apartment,
  range,
  source,
}: {
  id: string;
  apartment: string;
  range: string;
  source: string | null;
}) {
  return (
    <li data-block={id} className="flex flex-wrap justify-between gap-2 py-1.5">
      <span className="font-bold">{apartment}</span>
      <span className="text-slate-600">{range}</span>
      <span className="text-xs text-slate-500">{source}</span>
    </li>
  );
});

// A long list of loose blocks (thousands after a large feed) is drawn this many rows at a
// time, a step per task, so the view shows at once and the page answers while the rest comes.
const BLOCKS_PER_STEP = 200;

/** How many of `total` rows to draw now: a step more each task until all are drawn. */
function useDrawnInSteps(total: number): number {
  const [drawn, setDrawn] = useState(BLOCKS_PER_STEP);
  useEffect(() => {
    if (drawn >= total) return;
    const id = setTimeout(() => setDrawn((n) => n + BLOCKS_PER_STEP), 0);
    return () => clearTimeout(id);
  }, [drawn, total]);
  return Math.min(drawn, total);
}

/** The question asked before a booking of a pair is cancelled. */
export function cancelQuestion(b: Booking): string {
  const dates = channelDates();
  return `¿Cancelar la reserva de ${guestOf(b)} del ${dates.formatDateForUser(b.check_in)} al ${dates.formatDateForUser(b.check_out)}?`;
}

/** Everything the project's feeds need from the user: proposals, double bookings, loose blocks. */
export function GeneralView({
  apartments,
  connections,
  bookings,
  reload,
  openSourceForm,
}: {
  apartments: readonly Apartment[];
  connections: readonly ChannelConnection[];
  bookings: readonly Booking[];
  reload: () => void | Promise<void>;
  openSourceForm: () => void;
}) {
  const lists = useMemo(() => generalLists(bookings), [bookings]);
  const drawnBlocks = useDrawnInSteps(lists.uncovered.length);
  const [pair, setPair] = useState<[Booking, Booking] | null>(null);
  const nameOf = (id: string | null | undefined) =>
    apartments.find((a) => a.id === id)?.name ?? '(sin apartamento)';
  const dates = channelDates();

  const keep = async (kept: Booking, other: Booking): Promise<boolean> => {
    if (!(await confirmAsync(cancelQuestion(other)))) return false;
    await keepBooking(deps(), bookings, kept.id, other.id);
    await reload();
    return true;
  };
  const block = async (first: Booking, second: Booking): Promise<boolean> => {
    if (!(await confirmAsync('¿Bloquear estas fechas manualmente? Ambas reservas externas se cancelarán.')))
      return false;
    await blockDates(deps(), first, second);
    await reload();
    return true;
  };
  const pairKey = (p: ConflictPair) => `${p.first.id}|${p.second.id}`;
  const healthy = connections.filter((c) => c.last_status === 'OK').length;

  return (
    <div className="min-w-0 space-y-6" data-view="general">
      <ProvisionalReviewPanel onBookingConfirmed={() => void reload()} />

      {lists.pairs.length > 0 ? (
        <section aria-label="Conflictos de Disponibilidad" className="space-y-3">
          <div>
            <h3 className="flex items-center gap-2 text-lg font-black text-red-700">
              <AlertTriangle aria-hidden className="h-5 w-5" /> Conflictos de Disponibilidad
            </h3>
            <p className="text-sm text-slate-600">
              Acción requerida:{' '}
              {lists.pairs.length === 1
                ? '1 par de reservas solapadas.'
                : `${String(lists.pairs.length)} pares de reservas solapadas.`}
            </p>
          </div>
          <div className="grid gap-3 md:grid-cols-2">
            {lists.pairs.map((p) => {
              const { apartmentId, first: a, second: b } = p;
              return (
                <article
                  key={pairKey(p)}
                  data-conflict-card={apartmentId}
                  data-pair={pairKey(p)}
                  className="space-y-2 rounded-2xl border border-red-200 bg-red-50 p-3"
                >
                  <button type="button" onClick={() => setPair([a, b])} className="block w-full text-left">
                    <p className="font-black text-slate-900">{nameOf(apartmentId)}</p>
                    <p className="text-[11px] font-bold text-red-600">Tap para ver detalles y resolver</p>
                  </button>
                  <div className="flex items-stretch gap-2">
                    <BookingChoice b={a} onKeep={() => void keep(a, b)} />
                    <span className="self-center text-xs font-black text-slate-400">VS</span>
                    <BookingChoice b={b} onKeep={() => void keep(b, a)} />
                  </div>
                  <button
                    type="button"
                    onClick={() => void block(a, b)}
                    className="w-full rounded-lg bg-white px-3 py-1.5 text-xs font-bold whitespace-pre-wrap text-slate-700 hover:bg-slate-100"
                  >
                    <Lock aria-hidden className="inline h-3 w-3" /> Bloquear fechas manualmente (Cancelar
                    ambas)
                  </button>
                </article>
              );
            })}
          </div>
        </section>
      ) : (
        <section className="flex items-center gap-3 rounded-2xl border border-emerald-200 bg-emerald-50 p-4">
          <CheckCircle2 aria-hidden className="h-8 w-8 flex-none text-emerald-600" />
          <div>
            <h3 className="font-black text-emerald-800">Todo Sincronizado</h3>
            <p className="text-sm text-emerald-700">
              No hay conflictos de disponibilidad pendientes. Tus calendarios están al día.
            </p>
          </div>
        </section>
      )}

      {lists.uncovered.length > 0 && (
        <section
          aria-label="Bloqueos Provisionales"
          className="space-y-2 rounded-2xl border border-slate-200 bg-white p-4"
        >
          <h3 className="font-black whitespace-pre-wrap text-slate-900">
            {' '}
            Bloqueos Provisionales (Fuera de Reservas)
          </h3>
          <p className="text-xs text-slate-500">
            Estos bloqueos de iCal no solapan con ninguna reserva confirmada. Son bloqueos de disponibilidad
            efectivos.
          </p>
          <ul className="divide-y divide-slate-100 text-sm">
            {lists.uncovered.slice(0, drawnBlocks).map((b) => (
              <BlockRow
                key={b.id}
                id={b.id}
                apartment={nameOf(b.apartment_id)}
                range={dates.formatRangeForUser(b.check_in, b.check_out)}
                source={b.source ?? null}
              />
            ))}
          </ul>
        </section>
      )}

      <div className="grid gap-3 sm:grid-cols-3">
        {[
          [connections.length, 'Conexiones Totales', 'Canales activos'],
          [healthy, 'Estado Salud', 'Fuentes sincronizando OK'],
          [apartments.length, 'Apartamentos', 'Gestionados'],
        ].map(([value, title, note]) => (
          <div key={title} data-count={title} className="rounded-2xl border border-slate-200 bg-white p-4">
            <p className="text-3xl font-black text-slate-900">{value}</p>
            <p className="text-sm font-bold text-slate-700">{title}</p>
            <p className="text-xs text-slate-500">{note}</p>
          </div>
        ))}
      </div>

      {connections.length === 0 && (
        <section className="rounded-2xl border-2 border-dashed border-slate-300 p-6 text-center">
          <p className="font-bold text-slate-700">No hay fuentes iCal conectadas</p>
          <button
            type="button"
            onClick={openSourceForm}
            className="mt-3 inline-flex items-center rounded-lg bg-indigo-600 px-4 py-2 text-sm font-bold whitespace-pre-wrap text-white"
          >
            <Plus aria-hidden className="h-4 w-4" /> Conectar primera fuente
          </button>
        </section>
      )}

      {pair && (
        <div className="fixed inset-0 z-50 flex items-center justify-center bg-slate-900/50 p-2 sm:p-4">
          <ModalDialog
            label="Resolver Conflicto"
            onClose={() => setPair(null)}
            className="w-full max-w-2xl space-y-4 rounded-2xl bg-white p-4 sm:p-5"
          >
            <div className="flex items-center justify-between">
              <h3 className="text-lg font-black whitespace-pre-wrap"> Resolver Conflicto</h3>
              <CloseButton onClick={() => setPair(null)} />
            </div>
            <p className="text-sm text-slate-600">
              Se ha detectado una coincidencia de fechas en <strong>{nameOf(pair[0].apartment_id)}</strong>.
              <br />
              Selecciona cuál es la reserva válida (la otra se cancelará) o bloquea las fechas manualmente.
            </p>
            <div className="flex flex-col items-stretch gap-3 sm:flex-row">
              {pair.map((b, i) => (
                <Fragment key={b.id}>
                  {i === 1 && <span className="self-center text-xs font-black text-slate-400">VS</span>}
                  <div className="flex flex-1 flex-col gap-1 rounded-xl border border-slate-200 p-3 text-sm">
                    <p className="font-bold text-slate-900">{guestOf(b)}</p>
                    <p className="font-bold">
                      {b.source}
                      {b.source === 'BOOKING' && (
                        <span className="ml-1 rounded bg-blue-100 px-1 text-xs text-blue-700">
                          Prioridad Alta
                        </span>
                      )}
                    </p>
                    <p className="text-slate-600">{dates.formatRangeForUser(b.check_in, b.check_out)}</p>
                    <p className="text-lg font-black">
                      {String(b.total_price ?? 0)}€{' '}
                      <span className="text-xs font-bold text-slate-500">Total</span>
                    </p>
                    <p className="text-xs text-slate-500">Detalles:</p>
                    <p className="text-xs break-words">{b.summary || 'Sin resumen'}</p>
                    <p className="font-mono text-[10px] break-all text-slate-400">{b.external_ref}</p>
                    <button
                      type="button"
                      data-autofocus={i === 0 ? '' : undefined}
                      onClick={() => {
                        const other = pair[i === 0 ? 1 : 0];
                        void keep(b, other).then((done) => done && setPair(null));
                      }}
                      className="mt-auto rounded-lg bg-indigo-600 px-3 py-2 text-xs font-bold text-white"
                    >
                      Mantener Esta
                    </button>
                  </div>
                </Fragment>
              ))}
            </div>
            <button
              type="button"
              onClick={() => {
                const [a, b] = pair;
                void block(a, b).then((done) => done && setPair(null));
              }}
              className="w-full rounded-lg bg-slate-100 px-3 py-2 text-sm font-bold whitespace-pre-wrap text-slate-700"
            >
              <Lock aria-hidden className="inline h-3 w-3" /> Ninguna es válida (Bloquear fechas manualmente)
            </button>
          </ModalDialog>
        </div>
      )}
    </div>
  );
}
