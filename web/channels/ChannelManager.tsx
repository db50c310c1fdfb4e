import { ArrowLeft, CalendarRange, ChevronRight, LayoutDashboard, Link2 } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import {
  PricingStudioTab,
  initialPricingStudioState,
  projectStore,
  type Apartment,
  type PricingStudioState,
  type Property,
} from '../pricing';
import { useDataRefresh } from '../store';
import { icalPublisher } from './ical-publish';

// Confirmed saves re-publish the feeds of apartments published before, from the first visit on.
icalPublisher.listen();

type Tab = 'channels' | 'pricing';

const tabClass = (active: boolean) =>
  `flex items-center gap-2 border-b-2 px-4 py-2.5 text-sm font-bold transition ${
    active ? 'border-indigo-600 text-indigo-700' : 'border-transparent text-slate-500 hover:text-slate-800'
  }`;

/** Apartments by property, and for the chosen one its iCal connections and its pricing studio. */
export function ChannelManager() {
  const [properties, setProperties] = useState<Property[]>([]);
  const [apartments, setApartments] = useState<Apartment[]>([]);
  const [apartmentId, setApartmentId] = useState<string | null>(null);
  const [tab, setTab] = useState<Tab>('channels');
  const [studio, setStudio] = useState<PricingStudioState>(initialPricingStudioState);

  const load = useCallback(() => {
    Promise.resolve()
      .then(() => Promise.all([projectStore().getProperties(), projectStore().getAllApartments()]))
      .then(([props, apts]) => {
        setProperties(props);
        setApartments(apts);
      })
      .catch((err: unknown) => console.error(err));
  }, []);

  useEffect(load, [load]);
  useDataRefresh(load);

  const apartment = apartments.find((a) => a.id === apartmentId) ?? null;

  return (
    <section data-page="ChannelManager" className="space-y-6">
      <h1 className="text-2xl font-black text-slate-900">Channel Manager</h1>
      <div className="grid gap-6 lg:grid-cols-[16rem_minmax(0,1fr)]">
        <div
          aria-label="Propiedades"
          className="self-start rounded-2xl border border-slate-200 bg-white p-4 shadow-sm"
        >
          <h2 className="mb-3 text-xs font-bold uppercase tracking-wide text-slate-500">Propiedades</h2>
          {properties.length === 0 ? (
            <p className="text-sm text-slate-500">No hay propiedades. Crea una primero.</p>
          ) : (
            <ul className="space-y-4">
              {properties.map((p) => (
                <li key={p.id}>
                  <p className="mb-1 truncate text-sm font-black text-slate-800">{p.name}</p>
                  <ul className="space-y-1">
                    {apartments
                      .filter((a) => a.property_id === p.id)
                      .map((a) => (
                        <li key={a.id}>
                          <button
                            type="button"
                            data-apartment={a.id}
                            onClick={() => setApartmentId(a.id)}
                            className={`flex w-full items-center gap-2 rounded-lg px-2 py-1.5 text-left text-sm ${
                              a.id === apartmentId
                                ? 'bg-indigo-50 font-bold text-indigo-700'
                                : 'text-slate-700 hover:bg-slate-50'
                            }`}
                          >
                            <span
                              className="h-6 w-1.5 flex-none rounded"
                              style={{ backgroundColor: a.color || '#4F46E5' }}
                            />
                            <span className="min-w-0 flex-1 truncate">{a.name}</span>
                            {a.id === apartmentId && <ChevronRight className="h-4 w-4 flex-none" />}
                          </button>
                        </li>
                      ))}
                  </ul>
                </li>
              ))}
            </ul>
          )}
          <button
            type="button"
            onClick={() => setApartmentId(null)}
            className="mt-4 flex w-full items-center gap-2 rounded-lg px-2 py-2 text-sm font-bold text-slate-600 hover:bg-slate-50"
          >
            <LayoutDashboard className="h-4 w-4" /> Dashboard General
          </button>
        </div>

        {apartment && (
          <div className="min-w-0 space-y-4">
            <div className="flex items-center gap-3">
              <button
                type="button"
                aria-label="Volver"
                onClick={() => setApartmentId(null)}
                className="rounded-lg p-2 text-slate-500 hover:bg-slate-100"
              >
                <ArrowLeft className="h-5 w-5" />
              </button>
              <span
                className="flex h-10 w-10 flex-none items-center justify-center rounded-xl text-lg font-black text-white"
                style={{ backgroundColor: apartment.color || '#4F46E5' }}
              >
                {(apartment.name ?? '').charAt(0).toUpperCase()}
              </span>
              <h2 className="truncate text-xl font-black text-slate-900">{apartment.name}</h2>
            </div>
            <div role="tablist" className="flex border-b border-slate-200">
              <button
                type="button"
                role="tab"
                aria-selected={tab === 'channels'}
                className={tabClass(tab === 'channels')}
                onClick={() => setTab('channels')}
              >
                <Link2 className="h-4 w-4" /> Conexiones iCal
              </button>
              <button
                type="button"
                role="tab"
                aria-selected={tab === 'pricing'}
                className={tabClass(tab === 'pricing')}
                onClick={() => setTab('pricing')}
              >
                <CalendarRange className="h-4 w-4" /> Pricing Studio
              </button>
            </div>
            {tab === 'pricing' ? (
              <PricingStudioTab apartmentId={apartment.id} state={studio} onStateChange={setStudio} />
            ) : (
              <div data-channels-tab className="min-h-40" />
            )}
          </div>
        )}
      </div>
    </section>
  );
}
