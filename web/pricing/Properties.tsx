import { ArrowLeft, Building2, ChevronRight, Globe, Home, Pencil, Plus, Trash2, X } from 'lucide-react';
import { useCallback, useEffect, useId, useState, type FormEvent, type ReactNode } from 'react';
import { toast } from 'sonner';
import { confirmAsync } from '../host';
import { notifyDataChanged } from '../store';
import { BookingWidgetDialog } from './BookingWidgetDialog';
import { stableColorById } from './colors';
import { Overlay } from './Overlay';
import { projectStore } from './ports';
import type { Apartment, Property } from './store';

const DEFAULT_COLOR = '#4F46E5';
const NOTICE_MS = 3_000;

interface PropertyForm {
  name: string;
  description: string;
  color: string;
}

interface ApartmentForm {
  name: string;
  color: string;
}

const ok = (message: string) => toast.success(message, { duration: NOTICE_MS, richColors: true });
const fail = (message: string) => toast.error(message, { duration: NOTICE_MS, richColors: true });

const propertyColor = (p: Pick<Property, 'id' | 'color'>) => p.color || stableColorById(p.id);
/** A colour picker needs #rrggbb; the text field beside it may hold anything meanwhile. */
/** The record a form saves: the stored one with its edits and a new `updated_at`, or a new one. */
function editedRecord<T extends { id: string; created_at?: number | null }>(
  stored: T | undefined,
  fields: Partial<T>,
  now: number,
): Partial<T> & { id: string } {
  return stored
    ? { ...stored, ...fields, updated_at: now, created_at: stored.created_at ?? now }
    : { ...fields, id: crypto.randomUUID(), created_at: now };
}

const pickerValue = (color: string) => (/^#[0-9a-f]{6}$/i.test(color) ? color : DEFAULT_COLOR);

const primary =
  'inline-flex items-center justify-center gap-2 rounded-xl bg-indigo-600 px-4 py-2.5 text-sm font-bold text-white shadow-sm hover:bg-indigo-700';
const iconButton = 'rounded-lg p-2 text-slate-400 hover:bg-slate-100 hover:text-slate-700';
const input =
  'w-full rounded-xl border border-slate-200 px-3 py-2.5 text-sm focus:border-indigo-500 focus:outline-none';
const fieldLabel = 'mb-1 block text-sm font-bold text-slate-700';

function Modal({ title, onClose, children }: { title: string; onClose: () => void; children: ReactNode }) {
  const titleId = useId();
  return (
    <Overlay labelledBy={titleId} onClose={onClose}>
      <div className="w-full max-w-md rounded-2xl bg-white p-6 shadow-2xl">
        <div className="mb-4 flex items-center justify-between">
          <h2 id={titleId} className="text-lg font-black text-slate-900">
            {title}
          </h2>
          <button type="button" aria-label="Cerrar" onClick={onClose} className={iconButton}>
            <X className="h-5 w-5" />
          </button>
        </div>
        {children}
      </div>
    </Overlay>
  );
}

function ColorField({
  label,
  value,
  onChange,
}: {
  label: string;
  value: string;
  onChange: (v: string) => void;
}) {
  const id = useId();
  return (
    <div>
      <label className={fieldLabel} htmlFor={id}>
        {label}
      </label>
      <div className="flex items-center gap-2">
        <input
          type="color"
          aria-label={label}
          value={pickerValue(value)}
          onChange={(e) => onChange(e.target.value.toUpperCase())}
          className="h-10 w-12 cursor-pointer rounded-lg border border-slate-200 bg-white p-1"
        />
        <input
          id={id}
          type="text"
          value={value}
          onChange={(e) => onChange(e.target.value)}
          className={input}
        />
      </div>
    </div>
  );
}

async function readList<T>(read: () => Promise<T[]>, failed: string): Promise<T[] | null> {
  try {
    return await read();
  } catch (err) {
    console.error(err);
    fail(failed);
    return null;
  }
}

const readProperties = () => readList(() => projectStore().getProperties(), 'Error al cargar propiedades');
const readApartments = (propertyId: string) =>
  readList(() => projectStore().getApartments(propertyId), 'Error al cargar apartamentos');

/** Runs one write, then tells the user and the open pages; a failure is logged and shown. */
async function write(action: () => Promise<void>, done: string, failed: string): Promise<void> {
  try {
    await action();
    ok(done);
    notifyDataChanged();
  } catch (err) {
    console.error(err);
    fail(failed);
  }
}

/** Properties and their apartments: list, create, edit, delete, and each property's booking widget. */
export function Properties() {
  const [properties, setProperties] = useState<Property[]>([]);
  const [chosen, setChosen] = useState<Property | null>(null);
  const [apartments, setApartments] = useState<Apartment[]>([]);
  const [propertyForm, setPropertyForm] = useState<PropertyForm>({
    name: '',
    description: '',
    color: DEFAULT_COLOR,
  });
  const [editingProperty, setEditingProperty] = useState<string | null>(null);
  const [propertyModal, setPropertyModal] = useState(false);
  const [apartmentForm, setApartmentForm] = useState<ApartmentForm>({ name: '', color: DEFAULT_COLOR });
  const [editingApartment, setEditingApartment] = useState<string | null>(null);
  const [apartmentModal, setApartmentModal] = useState(false);
  const [widgetFor, setWidgetFor] = useState<Property | null>(null);
  const ids = useId();

  const loadProperties = useCallback(async () => {
    const list = await readProperties();
    if (list) setProperties(list);
    return list;
  }, []);

  const loadApartments = useCallback(async (propertyId: string) => {
    const list = await readApartments(propertyId);
    if (list) setApartments(list);
  }, []);

  useEffect(() => {
    void readProperties().then((list) => list && setProperties(list));
  }, []);

  useEffect(() => {
    if (chosen) void readApartments(chosen.id).then((list) => list && setApartments(list));
  }, [chosen]);

  const openProperty = (p?: Property) => {
    setEditingProperty(p?.id ?? null);
    setPropertyForm(
      p
        ? { name: p.name ?? '', description: p.description ?? '', color: propertyColor(p) }
        : { name: '', description: '', color: DEFAULT_COLOR },
    );
    setPropertyModal(true);
  };

  const saveProperty = async (e: FormEvent) => {
    e.preventDefault();
    if (!propertyForm.name.trim()) {
      fail('El nombre es obligatorio');
      return;
    }
    const now = Date.now();
    const color = propertyForm.color || null;
    const stored = editingProperty ? properties.find((p) => p.id === editingProperty) : undefined;
    const record: Partial<Property> & { id: string } = editedRecord<Property>(
      stored,
      { name: propertyForm.name, description: propertyForm.description, color },
      now,
    );
    await write(
      async () => {
        await projectStore().saveProperty(record);
        const list = await loadProperties();
        if (chosen?.id === record.id) setChosen(list?.find((p) => p.id === record.id) ?? chosen);
        setPropertyModal(false);
      },
      'Propiedad guardada',
      'Error al guardar propiedad',
    );
  };

  const deleteProperty = async (p: Property) => {
    if (
      !(await confirmAsync('¿Eliminar esta propiedad? Todos sus apartamentos asociados también se borrarán.'))
    )
      return;
    await write(
      async () => {
        await projectStore().deleteProperty(p.id);
        await loadProperties();
        if (chosen?.id === p.id) setChosen(null);
      },
      'Propiedad eliminada',
      'Error al eliminar propiedad',
    );
  };

  const openApartment = (a?: Apartment) => {
    setEditingApartment(a?.id ?? null);
    setApartmentForm(
      a ? { name: a.name ?? '', color: a.color || DEFAULT_COLOR } : { name: '', color: DEFAULT_COLOR },
    );
    setApartmentModal(true);
  };

  const saveApartment = async (e: FormEvent) => {
    e.preventDefault();
    if (!chosen) return;
    if (!apartmentForm.name.trim()) {
      fail('El nombre es obligatorio');
      return;
    }
    const now = Date.now();
    const color = apartmentForm.color || DEFAULT_COLOR;
    const stored = editingApartment ? apartments.find((a) => a.id === editingApartment) : undefined;
    const record: Partial<Apartment> & { id: string } = stored
      ? // the list read gives the studio's base price here; the stored public price stays
        editedRecord(
          stored,
          { name: apartmentForm.name, color, publicBasePrice: stored.public_base_price ?? null },
          now,
        )
      : editedRecord<Apartment>(undefined, { property_id: chosen.id, name: apartmentForm.name, color }, now);
    await write(
      async () => {
        await projectStore().saveApartment(record);
        await loadApartments(chosen.id);
        setApartmentModal(false);
      },
      'Apartamento guardado',
      'Error al guardar apartamento',
    );
  };

  const deleteApartment = async (a: Apartment) => {
    if (!chosen || !(await confirmAsync('¿Eliminar este apartamento?'))) return;
    await write(
      async () => {
        await projectStore().deleteApartment(a.id);
        await loadApartments(chosen.id);
      },
      'Apartamento eliminado',
      'Error al eliminar apartamento',
    );
  };

  const modals = (
    <>
      {propertyModal && (
        <Modal
          title={editingProperty ? 'Editar Propiedad' : 'Nueva Propiedad'}
          onClose={() => setPropertyModal(false)}
        >
          <form className="space-y-4" onSubmit={(e) => void saveProperty(e)}>
            <div>
              <label className={fieldLabel} htmlFor={`${ids}-pname`}>
                Nombre del Complejo
              </label>
              <input
                id={`${ids}-pname`}
                required
                autoFocus
                className={input}
                placeholder="Ej. Residencial Las Palmeras..."
                value={propertyForm.name}
                onChange={(e) => setPropertyForm((f) => ({ ...f, name: e.target.value }))}
              />
            </div>
            <div>
              <label className={fieldLabel} htmlFor={`${ids}-pdesc`}>
                Descripción
              </label>
              <textarea
                id={`${ids}-pdesc`}
                rows={3}
                className={input}
                placeholder="Detalles sobre la ubicación, servicios..."
                value={propertyForm.description}
                onChange={(e) => setPropertyForm((f) => ({ ...f, description: e.target.value }))}
              />
            </div>
            <ColorField
              label="Color distintivo"
              value={propertyForm.color}
              onChange={(color) => setPropertyForm((f) => ({ ...f, color }))}
            />
            <p className="text-xs text-slate-500">
              Este color se usará en gráficos y calendarios para identificar rápidamente esta propiedad.
            </p>
            <button type="submit" className={`${primary} w-full`}>
              Guardar Propiedad
            </button>
          </form>
        </Modal>
      )}
      {apartmentModal && (
        <Modal
          title={editingApartment ? 'Editar Unidad' : 'Nueva Unidad'}
          onClose={() => setApartmentModal(false)}
        >
          <form className="space-y-4" onSubmit={(e) => void saveApartment(e)}>
            <div>
              <label className={fieldLabel} htmlFor={`${ids}-aname`}>
                Nombre / Número
              </label>
              <input
                id={`${ids}-aname`}
                required
                autoFocus
                className={input}
                placeholder="Ej. Apto 101, Loft A..."
                value={apartmentForm.name}
                onChange={(e) => setApartmentForm((f) => ({ ...f, name: e.target.value }))}
              />
            </div>
            <ColorField
              label="Color en Calendario"
              value={apartmentForm.color}
              onChange={(color) => setApartmentForm((f) => ({ ...f, color }))}
            />
            <button type="submit" className={`${primary} w-full`}>
              Guardar Apartamento
            </button>
          </form>
        </Modal>
      )}
      {widgetFor && <BookingWidgetDialog property={widgetFor} onClose={() => setWidgetFor(null)} />}
    </>
  );

  if (chosen) {
    const color = propertyColor(chosen);
    return (
      <section data-page="Properties" className="mx-auto max-w-6xl space-y-6">
        <div className="flex items-center gap-3">
          <button type="button" aria-label="Volver" onClick={() => setChosen(null)} className={iconButton}>
            <ArrowLeft className="h-5 w-5" />
          </button>
          <div className="min-w-0">
            <h1 className="truncate text-2xl font-black text-slate-900">{chosen.name}</h1>
            <p className="text-sm text-slate-500">{chosen.description || 'Sin descripción'}</p>
          </div>
        </div>
        <div className="rounded-2xl border border-slate-200 bg-white p-4 shadow-sm sm:p-6">
          <div className="mb-6 flex flex-wrap items-center justify-between gap-3">
            <div className="flex items-center gap-3">
              <span
                className="flex h-10 w-10 items-center justify-center rounded-xl text-white"
                style={{ backgroundColor: color }}
              >
                <Home className="h-5 w-5" />
              </span>
              <h2 className="text-lg font-black text-slate-900">Apartamentos / Unidades</h2>
            </div>
            <button type="button" className={primary} onClick={() => openApartment()}>
              <Plus className="h-4 w-4" /> Nuevo Apartamento
            </button>
          </div>
          {apartments.length === 0 ? (
            <p className="py-10 text-center text-sm text-slate-500">
              No hay apartamentos creados en esta propiedad.
            </p>
          ) : (
            <ul className="grid gap-3 sm:grid-cols-2 lg:grid-cols-3">
              {apartments.map((a) => (
                <li
                  key={a.id}
                  data-apartment={a.id}
                  className="group relative overflow-hidden rounded-xl border border-slate-200 bg-white p-4 pl-5"
                >
                  <span
                    className="absolute inset-y-0 left-0 w-1.5"
                    style={{ backgroundColor: a.color || DEFAULT_COLOR }}
                  />
                  <p className="truncate font-bold text-slate-900">{a.name}</p>
                  <p className="font-mono text-xs text-slate-500">{a.color}</p>
                  <div className="absolute right-2 top-2 flex gap-1 transition sm:opacity-0 sm:group-focus-within:opacity-100 sm:group-hover:opacity-100">
                    <button
                      type="button"
                      aria-label="Editar"
                      className={iconButton}
                      onClick={() => openApartment(a)}
                    >
                      <Pencil className="h-4 w-4" />
                    </button>
                    <button
                      type="button"
                      aria-label="Eliminar"
                      className={iconButton}
                      onClick={() => void deleteApartment(a)}
                    >
                      <Trash2 className="h-4 w-4" />
                    </button>
                  </div>
                </li>
              ))}
            </ul>
          )}
        </div>
        {modals}
      </section>
    );
  }

  return (
    <section data-page="Properties" className="mx-auto max-w-6xl space-y-6">
      <div className="flex flex-wrap items-end justify-between gap-3">
        <div>
          <h1 className="text-2xl font-black text-slate-900">Propiedades</h1>
          <p className="text-sm text-slate-500">Listado general de complejos y edificios.</p>
        </div>
        <button type="button" className={primary} onClick={() => openProperty()}>
          <Plus className="h-4 w-4" /> Crear Propiedad
        </button>
      </div>
      {properties.length === 0 ? (
        <div className="rounded-2xl border-2 border-dashed border-slate-200 p-12 text-center">
          <Building2 className="mx-auto mb-3 h-10 w-10 text-slate-300" />
          <p className="font-bold text-slate-700">Tu portafolio está vacío</p>
          <p className="text-sm text-slate-500">Crea una propiedad para empezar a añadir unidades.</p>
        </div>
      ) : (
        <ul className="grid gap-4 sm:grid-cols-2 xl:grid-cols-3">
          {properties.map((p) => (
            <li
              key={p.id}
              data-property={p.id}
              onClick={() => setChosen(p)}
              className="flex cursor-pointer flex-col rounded-2xl border border-slate-200 bg-white p-5 shadow-sm transition hover:border-indigo-300 hover:shadow-md"
            >
              <div className="mb-4 flex items-start justify-between">
                <span
                  className="flex h-12 w-12 items-center justify-center rounded-xl text-white"
                  style={{ backgroundColor: propertyColor(p) }}
                >
                  <Building2 className="h-6 w-6" />
                </span>
                <div className="flex gap-1">
                  <button
                    type="button"
                    aria-label="Editar"
                    className={iconButton}
                    onClick={(e) => {
                      e.stopPropagation();
                      openProperty(p);
                    }}
                  >
                    <Pencil className="h-4 w-4" />
                  </button>
                  <button
                    type="button"
                    aria-label="Eliminar"
                    className={iconButton}
                    onClick={(e) => {
                      e.stopPropagation();
                      void deleteProperty(p);
                    }}
                  >
                    <Trash2 className="h-4 w-4" />
                  </button>
                </div>
              </div>
              <h2 className="truncate text-lg font-black text-slate-900">{p.name}</h2>
              <p className="mb-4 line-clamp-2 text-sm text-slate-500">
                {p.description || 'Sin descripción adicional.'}
              </p>
              <div className="mt-auto flex flex-wrap items-center justify-between gap-2 border-t border-slate-100 pt-3">
                <span className="flex items-center gap-1 whitespace-nowrap text-sm font-bold text-indigo-600">
                  Gestionar Apartamentos <ChevronRight className="h-4 w-4" />
                </span>
                <button
                  type="button"
                  className="flex flex-none items-center gap-1.5 whitespace-nowrap rounded-lg bg-slate-900 px-3 py-1.5 text-xs font-bold text-white hover:bg-slate-800"
                  onClick={(e) => {
                    e.stopPropagation();
                    setWidgetFor(p);
                  }}
                >
                  <Globe className="h-3.5 w-3.5" /> Motor Reservas
                </button>
              </div>
            </li>
          ))}
        </ul>
      )}
      {modals}
    </section>
  );
}

export { BookingWidgetDialog } from './BookingWidgetDialog';
