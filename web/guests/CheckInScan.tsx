// The week's arrivals and their check-in requests, and the desk where a guest's document
// is photographed, read on the device and saved as a traveller.
import { useCallback, useEffect, useId, useRef, useState } from 'react';
import { useNavigate, useSearchParams } from 'react-router-dom';
import { toast } from 'sonner';
import {
  ArrowLeft,
  Camera,
  CheckCircle2,
  Download,
  Loader2,
  Mail,
  MessageCircle,
  Save,
  ScanLine,
} from 'lucide-react';
import { copyToClipboard, progressToast, type ProgressToast } from '../host';
import { formatDayForUser, type SQLiteStore } from '../store';
import { checkinService } from './checkinService';
import { downloadQuietly, safeFileName } from './files';
import { scanDocument, type DocumentScanResult, type ReviewNotes } from './ocrParser';
import type { CheckInRequest, Traveler } from './store';
import {
  card,
  errorText,
  fieldClass,
  labelClass,
  primaryButton,
  secondaryButton,
  type GuestPagePorts,
} from './ui';

type Booking = Awaited<ReturnType<SQLiteStore['getBookings']>>[number];
type Property = Awaited<ReturnType<SQLiteStore['getProperties']>>[number];
type Apartment = Awaited<ReturnType<SQLiteStore['getApartments']>>[number];

/** The traveller form, in the order the JSON export writes it. */
export interface CheckInScanForm {
  nombre: string;
  apellidos: string;
  documento: string;
  tipo_documento: string;
  fecha_nacimiento: string;
  nacionalidad: string;
  email: string;
  telefono: string;
}

export const emptyScanForm = (): CheckInScanForm => ({
  nombre: '',
  apellidos: '',
  documento: '',
  tipo_documento: 'DNI',
  fecha_nacimiento: '',
  nacionalidad: 'ESP',
  email: '',
  telefono: '',
});

const SCANNED = ['nombre', 'apellidos', 'documento', 'fecha_nacimiento', 'nacionalidad'] as const;
const ON_FILE = ['nombre', 'apellidos', 'email', 'telefono'] as const;

/** The form after a scan: what was read replaces what was there, the type always. */
export function mergeScan(form: CheckInScanForm, scan: Partial<DocumentScanResult>): CheckInScanForm {
  const next = { ...form, tipo_documento: scan.tipo_documento ?? form.tipo_documento };
  for (const key of SCANNED) if (scan[key]) next[key] = scan[key];
  return next;
}

/** The fields of the form a scan can leave unproven. */
const REVIEWED = ['documento', 'fecha_nacimiento'] as const;
type FormReview = Partial<Record<(typeof REVIEWED)[number], string>>;

/** The review lines of a scan for the form's fields. */
export function reviewOf(notes: ReviewNotes | undefined): FormReview {
  const review: FormReview = {};
  for (const key of REVIEWED) if (notes?.[key]) review[key] = notes[key];
  return review;
}

/** The form with a stored traveller's details: what is on file wins over what was scanned. */
export function applyTraveler(form: CheckInScanForm, traveler: Traveler): CheckInScanForm {
  const next = { ...form };
  for (const key of ON_FILE) if (traveler[key]) next[key] = traveler[key];
  return next;
}

/** The first traveller holding that document number, ignoring case. */
export function findByDocument(travelers: readonly Traveler[], documento: string): Traveler | undefined {
  const wanted = documento.toLowerCase();
  return travelers.find((t) => (t.documento ?? '').toLowerCase() === wanted);
}

const SCAN_LONG_SIDE = 1600;

/**
 * The picture as a PNG data URL whose longer side is at most 1,600 pixels, proportions kept;
 * a smaller picture keeps its size. Lossless: a lossy encoding's blocks around the zone's
 * thin strokes make the OCR take letters and digits for others, differently in each browser.
 */
export async function downscaleForScan(file: Blob): Promise<string> {
  const bitmap = await createImageBitmap(file);
  try {
    const { width, height } = bitmap;
    const scale = Math.min(1, SCAN_LONG_SIDE / (width > height ? width : height));
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, Math.round(width * scale));
    canvas.height = Math.max(1, Math.round(height * scale));
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new Error('Scan picture: no drawing surface');
    ctx.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
    return canvas.toDataURL('image/png');
  } finally {
    bitmap.close();
  }
}

/** The export's name: "checkin_" and the document number made safe, or "checkin_scan.json". */
export const exportName = (documento: string) =>
  documento ? `checkin_${safeFileName(documento)}.json` : 'checkin_scan.json';

const WHATSAPP_TEXT =
  'Hola! Por favor, completa el registro de viajeros para tu estancia usando este enlace: ';
const EMAIL_SUBJECT = 'Registro de viajeros para tu estancia';
const NO_ADDRESS =
  'El huésped de esta reserva no tiene email: añádelo en su ficha o usa "Copia para WhatsApp"';
const emailBody = (name: string | null | undefined, link: string) =>
  `Hola${name ? ` ${name}` : ''}! Por favor, completa el registro de viajeros para tu estancia usando este enlace: ${link}\n\nGracias.`;
const UNREADABLE = 'No se pudo leer el documento. Intenta mejorar la iluminación o rellenar manualmente.';
const todayUtc = () => new Date().toISOString().slice(0, 10);
const bookingLabel = (b: Booking) => b.guest_name || b.external_ref || 'Reserva';
const STATUS_TEXT: Record<string, string> = { PENDING: 'Pendiente', SENT: 'Enviado' };
const STATUS_TINT: Record<string, string> = {
  PENDING: 'bg-amber-100 text-amber-800',
  SENT: 'bg-blue-100 text-blue-800',
};

export function CheckInScan({ ports }: { ports: GuestPagePorts }) {
  const navigate = useNavigate();
  const [params, setParams] = useSearchParams();
  const bookingId = params.get('bookingId') ?? '';

  const [mode, setMode] = useState<'LIST' | 'SCAN'>(bookingId ? 'SCAN' : 'LIST');
  const [properties, setProperties] = useState<Property[]>([]);
  const [apartments, setApartments] = useState<Apartment[]>([]);
  const [bookings, setBookings] = useState<Booking[]>([]);
  const [travelerNames, setTravelerNames] = useState<ReadonlyMap<string, string>>(new Map());
  const [requests, setRequests] = useState<CheckInRequest[]>([]);
  const [loading, setLoading] = useState(true);
  const [propertyId, setPropertyId] = useState('');
  const [apartmentId, setApartmentId] = useState('');
  const [preview, setPreview] = useState<string | null>(null);
  const [scanning, setScanning] = useState(false);
  const [progress, setProgress] = useState(0);
  const [message, setMessage] = useState('');
  const [label, setLabel] = useState('');
  const [matchedId, setMatchedId] = useState<string | null>(null);
  const [form, setForm] = useState<CheckInScanForm>(emptyScanForm);
  // What the last scan could not prove, shown beside its field until the host edits it.
  const [review, setReview] = useState<FormReview>({});
  // The booking the page was opened for: the first load links it.
  const openedFor = useRef(bookingId);

  const linkBooking = useCallback((id: string, list: readonly Booking[]) => {
    const booking = list.find((b) => b.id === id);
    if (!booking) {
      setLabel('');
      return;
    }
    setLabel(bookingLabel(booking));
    if (booking.property_id) setPropertyId(booking.property_id);
    if (booking.apartment_id) setApartmentId(booking.apartment_id);
  }, []);

  const load = useCallback(async () => {
    try {
      const store = ports.getStore();
      const [props, stored, reqs] = await Promise.all([
        store.getProperties(),
        store.getBookings(),
        checkinService.regenerateRequests(),
      ]);
      // a booking without a guest name shows its traveller's
      const wanted = new Set(reqs.map((r) => r.booking_id));
      const unnamed = [
        ...new Set(
          stored
            .filter((b) => wanted.has(b.id) && !b.guest_name && b.traveler_id)
            .map((b) => b.traveler_id as string),
        ),
      ];
      const found = await Promise.all(unnamed.map((id) => store.getTravelerById(id)));
      const names = new Map<string, string>();
      for (const t of found) {
        const name = t ? `${t.nombre ?? ''} ${t.apellidos ?? ''}`.trim() : '';
        if (t && name) names.set(t.id, name);
      }
      setProperties(props);
      setBookings(stored);
      setTravelerNames(names);
      setRequests(reqs);
      return { props, stored };
    } catch (err) {
      console.error('[Check-in] load failed:', errorText(err));
      toast.error('Error al cargar datos');
      return null;
    } finally {
      setLoading(false);
    }
  }, [ports]);

  // Once on opening: the lists, then the booking linked or the active property.
  useEffect(() => {
    // every state the load sets is set after its reads have answered
    // eslint-disable-next-line react-hooks/set-state-in-effect
    void load().then((loaded) => {
      if (!loaded) return;
      const id = openedFor.current;
      if (id) linkBooking(id, loaded.stored);
      else {
        const active = ports.getActivePropertyId();
        const chosen = loaded.props.find((p) => p.id === active) ?? loaded.props[0];
        if (chosen) setPropertyId(chosen.id);
      }
    });
  }, [load, linkBooking, ports]);

  // A booking chosen while the page is open ("Escanear ahora"): scan mode, linked to it.
  const [seenBookingId, setSeenBookingId] = useState(bookingId);
  if (bookingId !== seenBookingId) {
    setSeenBookingId(bookingId);
    if (bookingId) {
      setMode('SCAN');
      linkBooking(bookingId, bookings);
    }
  }

  useEffect(() => {
    if (!propertyId) return;
    let live = true;
    ports
      .getStore()
      .getApartments(propertyId)
      .then((list) => {
        if (!live) return;
        setApartments(list);
        if (!bookingId) setApartmentId(list[0]?.id ?? '');
      })
      .catch((err: unknown) => console.error('[Check-in] apartments failed:', errorText(err)));
    return () => {
      live = false;
    };
  }, [propertyId, bookingId, ports]);

  useEffect(
    () => () => {
      if (preview) URL.revokeObjectURL(preview);
    },
    [preview],
  );

  const sendEmail = async (request: CheckInRequest) => {
    let progress: ProgressToast | undefined;
    try {
      const settings = await ports.getStore().getSettings();
      if (!settings.smtp_host) {
        toast.error('Configura el SMTP en Ajustes para enviar emails');
        return;
      }
      const booking = bookings.find((b) => b.id === request.booking_id);
      const guest = booking?.traveler_id ? await ports.getStore().getTravelerById(booking.traveler_id) : null;
      const address = guest?.email?.trim();
      if (!booking || !guest || !address) {
        toast.error(NO_ADDRESS);
        return;
      }
      progress = progressToast('Enviando email...');
      const link = checkinService.getPublicLink(request.token ?? '');
      await ports.queueGuestEmail({
        travelerId: guest.id,
        bookingId: booking.id,
        propertyId: booking.property_id ?? null,
        subject: EMAIL_SUBJECT,
        body: emailBody(guest.nombre, link),
      });
      // Sent from the desk's point of view once it waits in the Buzón's queue.
      await checkinService.markAsSent(request.id);
      progress.success('Solicitud enviada por email', { description: `Para ${address}, en el Buzón` });
      await load();
    } catch (err) {
      console.error('[Check-in] e-mail failed:', errorText(err));
      if (progress) progress.error('Error al enviar email');
      else toast.error('Error al enviar email');
    }
  };

  const copyForWhatsApp = async (request: CheckInRequest) => {
    const text = WHATSAPP_TEXT + checkinService.getPublicLink(request.token ?? '');
    if (await copyToClipboard(text)) toast.success('Mensaje copiado al portapapeles para WhatsApp');
    else toast.error('No se pudo copiar el mensaje (permiso denegado)');
    try {
      await checkinService.markAsSent(request.id);
    } catch (err) {
      console.error('[Check-in] mark sent failed:', errorText(err));
    }
    await load();
  };

  const scanFile = async (file: File | undefined) => {
    if (!file || scanning) return;
    setPreview(URL.createObjectURL(file));
    setMessage('');
    setScanning(true);
    setProgress(0);
    try {
      const reduced = await downscaleForScan(file);
      const result = await scanDocument(reduced, (share) => setProgress(Math.round(share * 100)));
      let match: Traveler | undefined;
      if (result.documento) {
        match = findByDocument(await ports.getStore().getTravelers(), result.documento);
        setMatchedId(match?.id ?? null);
      }
      setForm((prev) => {
        const merged = mergeScan(prev, result);
        return match ? applyTraveler(merged, match) : merged;
      });
      setReview(reviewOf(result.revisar));
      if (match) setMessage('Viajero ya registrado. Datos actualizados.');
      // A picture with nothing readable on it gets the same advice as a failed read.
      else if (!SCANNED.some((k) => k !== 'nacionalidad' && result[k])) setMessage(UNREADABLE);
    } catch (err) {
      console.error('[Check-in] scan failed:', errorText(err));
      setMessage(UNREADABLE);
    } finally {
      setScanning(false);
    }
  };

  const save = async () => {
    if (!form.nombre.trim() || !form.documento.trim()) {
      toast.error('Nombre y Documento son obligatorios');
      return;
    }
    const progress = progressToast('Guardando viajero...');
    try {
      const store = ports.getStore();
      const now = Date.now();
      const stored = matchedId ? await store.getTravelerById(matchedId) : null;
      const id = matchedId ?? crypto.randomUUID();
      await store.saveTraveler({
        ...(stored
          ? {
              provincia: stored.provincia,
              cp: stored.cp,
              localidad: stored.localidad,
              direccion: stored.direccion,
              traveler_key: stored.traveler_key,
              total_stays: stored.total_stays,
              last_checkout: stored.last_checkout,
            }
          : {}),
        id,
        nombre: form.nombre,
        apellidos: form.apellidos,
        tipo_documento: form.tipo_documento || 'DNI',
        documento: form.documento,
        fecha_nacimiento: form.fecha_nacimiento,
        telefono: form.telefono,
        email: form.email,
        nacionalidad: form.nacionalidad,
        created_at: stored?.created_at ?? now,
        updated_at: now,
        needs_document: false,
      });
      if (bookingId) {
        await store.updateReservation(bookingId, { traveler_id: id }, 'CHECKIN_SCAN');
        progress.success(`Viajero vinculado a la reserva: ${label}`);
      } else {
        await store.saveStay({
          id: crypto.randomUUID(),
          traveler_id: id,
          apartment_id: apartmentId || null,
          check_in: todayUtc(),
          check_out: '',
          source: 'CHECKIN_SCAN',
          created_at: now,
        });
        progress.success('Viajero guardado y Check-in registrado correctamente.');
      }
      void navigate('/travelers');
    } catch (err) {
      console.error('[Check-in] save failed:', errorText(err));
      progress.error('Error al guardar datos.');
    }
  };

  const exportJson = () => {
    const f = form;
    const record: CheckInScanForm = {
      nombre: f.nombre,
      apellidos: f.apellidos,
      documento: f.documento,
      tipo_documento: f.tipo_documento,
      fecha_nacimiento: f.fecha_nacimiento,
      nacionalidad: f.nacionalidad,
      email: f.email,
      telefono: f.telefono,
    };
    const blob = new Blob([JSON.stringify(record, null, 2)], { type: 'application/json' });
    downloadQuietly(blob, exportName(f.documento));
  };

  const set = (patch: Partial<CheckInScanForm>) => {
    setForm((f) => ({ ...f, ...patch }));
    setReview((r) => {
      const left = { ...r };
      for (const key of REVIEWED) if (key in patch) delete left[key];
      return left;
    });
  };

  if (loading) {
    return (
      <div
        data-page="CheckInScan"
        className="flex h-64 items-center justify-center"
        role="status"
        aria-label="Cargando"
      >
        <Loader2 className="h-8 w-8 animate-spin text-indigo-600" aria-hidden />
      </div>
    );
  }

  const back = () => {
    if (mode === 'SCAN' && !bookingId) setMode('LIST');
    else void navigate('/');
  };
  const count = (status: string) => requests.filter((r) => r.status === status).length;
  const byId = new Map(bookings.map((b) => [b.id, b]));
  const listed = requests.flatMap((r) => {
    const booking = byId.get(r.booking_id);
    return booking ? [{ request: r, booking }] : [];
  });

  return (
    <div data-page="CheckInScan" data-mode={mode} className="mx-auto max-w-6xl space-y-6 p-4 md:p-6">
      <header className="flex flex-wrap items-center gap-3">
        <button type="button" className={secondaryButton} aria-label="Volver" onClick={back}>
          <ArrowLeft className="h-4 w-4" aria-hidden />
        </button>
        <div className="min-w-[12rem] flex-1">
          <h1 className="text-2xl font-bold text-slate-900">Check-in Scan</h1>
          <p className="text-sm text-slate-500">Registro de viajeros y solicitudes de check-in.</p>
        </div>
        {mode === 'LIST' && !bookingId && (
          <button type="button" className={primaryButton} onClick={() => setMode('SCAN')}>
            <ScanLine className="h-4 w-4" aria-hidden />
            Escaneo Manual
          </button>
        )}
      </header>

      {mode === 'LIST' ? (
        <>
          <div className="grid grid-cols-3 gap-2 sm:gap-3">
            {(
              [
                ['Pendientes', 'PENDING', 'text-amber-600'],
                ['Enviados', 'SENT', 'text-blue-600'],
                ['Completados', 'COMPLETED', 'text-green-600'],
              ] as const
            ).map(([title, status, tint]) => (
              <div key={status} className={card} data-counter={status}>
                <div className="truncate text-[10px] font-semibold uppercase text-slate-500 sm:text-xs">
                  {title}
                </div>
                <div className={`text-2xl font-bold ${tint}`}>{count(status)}</div>
              </div>
            ))}
          </div>
          <section className={card}>
            <div className="mb-3 flex items-center justify-between">
              <h2 className="text-lg font-bold text-slate-800">Próximas Llegadas</h2>
              <span className="rounded-full bg-slate-100 px-2 py-0.5 text-xs text-slate-600">
                Próximos 7 días
              </span>
            </div>
            {requests.length === 0 ? (
              <div className="py-8 text-center">
                <CheckCircle2 className="mx-auto mb-2 h-8 w-8 text-green-500" aria-hidden />
                <p className="font-semibold text-slate-700">No hay check-ins próximos</p>
                <p className="text-sm text-slate-500">
                  Todo al día. Las nuevas reservas aparecerán aquí automáticamente.
                </p>
              </div>
            ) : (
              <ul className="divide-y divide-slate-100">
                {listed.map(({ request, booking }) => (
                  <li
                    key={request.id}
                    data-testid="arrival-row"
                    className="flex flex-wrap items-center gap-3 py-3"
                  >
                    {/* the guest, the stay and the reference keep their width; the actions wrap below */}
                    <div className="flex min-w-[16rem] flex-1 basis-72 items-center gap-3">
                      <div className="flex h-12 w-12 shrink-0 items-center justify-center rounded-lg bg-indigo-50 text-lg font-bold text-indigo-700">
                        {Number((booking.check_in ?? '').slice(8, 10)) || ''}
                      </div>
                      <div className="min-w-0">
                        <div className="truncate font-semibold text-slate-800">
                          {booking.guest_name ||
                            (booking.traveler_id && travelerNames.get(booking.traveler_id)) ||
                            'Huésped desconocido'}
                        </div>
                        <div className="whitespace-nowrap text-xs text-slate-600" data-stay>
                          {formatDayForUser(booking.check_in)} → {formatDayForUser(booking.check_out)}
                        </div>
                        <div className="whitespace-nowrap text-xs text-slate-500">
                          Ref: {request.locator || booking.external_ref || 'N/A'}
                        </div>
                      </div>
                      <div className="ml-auto shrink-0 text-right">
                        <div className="text-[10px] uppercase text-slate-400">Estado</div>
                        <span
                          className={`rounded-full px-2 py-0.5 text-xs font-semibold ${STATUS_TINT[request.status] ?? 'bg-green-100 text-green-800'}`}
                        >
                          {STATUS_TEXT[request.status] ?? 'Completado'}
                        </span>
                      </div>
                    </div>
                    <div className="flex flex-wrap gap-2">
                      {request.status === 'PENDING' ? (
                        <>
                          <button
                            type="button"
                            className={secondaryButton}
                            onClick={() => void sendEmail(request)}
                          >
                            <Mail className="h-4 w-4" aria-hidden />
                            Enviar por Email
                          </button>
                          <button
                            type="button"
                            className={secondaryButton}
                            onClick={() => void copyForWhatsApp(request)}
                          >
                            <MessageCircle className="h-4 w-4" aria-hidden />
                            Copia para WhatsApp
                          </button>
                        </>
                      ) : (
                        <button type="button" className={secondaryButton} onClick={() => setMode('SCAN')}>
                          Registrar Manual
                        </button>
                      )}
                      <button
                        type="button"
                        className={primaryButton}
                        onClick={() => setParams({ bookingId: booking.id })}
                      >
                        <ScanLine className="h-4 w-4" aria-hidden />
                        Escanear ahora
                      </button>
                    </div>
                  </li>
                ))}
              </ul>
            )}
          </section>
        </>
      ) : (
        <div className="grid gap-6 lg:grid-cols-2">
          <div className="space-y-4">
            <section className={`${card} space-y-3`}>
              <h2 className="font-bold text-slate-800">Contexto del Registro</h2>
              <div className="grid gap-3 sm:grid-cols-2">
                <label className="block">
                  <span className={labelClass}>Propiedad</span>
                  <select
                    aria-label="Propiedad"
                    className={fieldClass}
                    value={propertyId}
                    onChange={(e) => {
                      setPropertyId(e.target.value);
                      if (!e.target.value) {
                        setApartments([]);
                        setApartmentId('');
                      }
                    }}
                  >
                    <option value="">Seleccionar...</option>
                    {properties.map((p) => (
                      <option key={p.id} value={p.id}>
                        {p.name}
                      </option>
                    ))}
                  </select>
                </label>
                <label className="block">
                  <span className={labelClass}>Apartamento</span>
                  <select
                    aria-label="Apartamento"
                    className={fieldClass}
                    value={apartmentId}
                    disabled={!propertyId}
                    onChange={(e) => setApartmentId(e.target.value)}
                  >
                    <option value="">Sin asignar</option>
                    {(propertyId ? apartments : []).map((a) => (
                      <option key={a.id} value={a.id}>
                        {a.name}
                      </option>
                    ))}
                  </select>
                </label>
              </div>
            </section>
            <label
              className={`${card} relative flex min-h-[16rem] flex-col items-center justify-center overflow-hidden border-2 border-dashed text-center ${
                scanning ? 'cursor-wait' : 'cursor-pointer hover:border-indigo-400'
              }`}
            >
              <input
                type="file"
                accept="image/*"
                capture="environment"
                className="sr-only"
                aria-label="Foto del documento"
                disabled={scanning}
                onChange={(e) => {
                  void scanFile(e.target.files?.[0]);
                  e.target.value = '';
                }}
              />
              {preview ? (
                <img src={preview} alt="Documento" className="max-h-80 w-full object-contain" />
              ) : (
                <>
                  <Camera className="mb-2 h-10 w-10 text-indigo-500" aria-hidden />
                  <span className="font-semibold text-slate-700">Tocar para Escanear</span>
                  <span className="text-sm text-slate-500">DNI, Pasaporte o Documento ID</span>
                </>
              )}
              {scanning && (
                <div
                  className="absolute inset-0 flex flex-col items-center justify-center gap-2 bg-white/85"
                  role="status"
                  data-scanning
                >
                  <Loader2 className="h-8 w-8 animate-spin text-indigo-600" aria-hidden />
                  <span className="text-xs font-bold tracking-widest text-indigo-700">PROCESANDO OCR</span>
                  <div className="h-1.5 w-40 rounded bg-indigo-100">
                    <div className="h-1.5 rounded bg-indigo-600" style={{ width: `${progress}%` }} />
                  </div>
                  <span className="text-xs text-indigo-700">{progress}%</span>
                </div>
              )}
            </label>
            {message && (
              <div
                role="note"
                className="rounded-lg border border-blue-200 bg-blue-50 p-3 text-sm text-blue-800"
              >
                {message}
              </div>
            )}
          </div>

          <form
            className={`${card} space-y-3`}
            onSubmit={(e) => {
              e.preventDefault();
              void save();
            }}
          >
            <div className="flex items-center justify-between">
              <h2 className="text-lg font-bold text-slate-800">Datos Extraídos</h2>
              {matchedId && (
                <span className="rounded-full bg-green-100 px-2 py-0.5 text-xs font-semibold text-green-800">
                  Viajero Existente
                </span>
              )}
            </div>
            <div className="grid gap-3 sm:grid-cols-2">
              <TextField label="Nombre" value={form.nombre} onChange={(v) => set({ nombre: v })} />
              <TextField label="Apellidos" value={form.apellidos} onChange={(v) => set({ apellidos: v })} />
              <TextField
                label="Documento"
                value={form.documento}
                note={review.documento}
                onChange={(v) => set({ documento: v })}
              />
              <label className="block">
                <span className={labelClass}>Tipo</span>
                <select
                  aria-label="Tipo"
                  className={fieldClass}
                  value={form.tipo_documento}
                  onChange={(e) => set({ tipo_documento: e.target.value })}
                >
                  <option value="DNI">DNI / NIE</option>
                  <option value="PASAPORTE">Pasaporte</option>
                  <option value="OTRO">Otro</option>
                </select>
              </label>
              <TextField
                label="Nacimiento"
                type="date"
                value={form.fecha_nacimiento}
                note={review.fecha_nacimiento}
                onChange={(v) => set({ fecha_nacimiento: v })}
              />
              <TextField
                label="Nacionalidad"
                value={form.nacionalidad}
                maxLength={3}
                extra="uppercase"
                onChange={(v) => set({ nacionalidad: v })}
              />
            </div>
            <TextField
              label="Email (Opcional)"
              type="email"
              placeholder="huesped@ejemplo.com"
              value={form.email}
              onChange={(v) => set({ email: v })}
            />
            <div className="flex flex-col gap-2 pt-2 sm:flex-row">
              <button type="submit" className={`${primaryButton} flex-1`}>
                <Save className="h-4 w-4" aria-hidden />
                Guardar Viajero &amp; Check-in
              </button>
              <button type="button" className={secondaryButton} onClick={exportJson}>
                <Download className="h-4 w-4" aria-hidden />
                Exportar JSON (Parte)
              </button>
            </div>
            {bookingId && <p className="text-sm text-slate-600">Vinculando a: {label}</p>}
          </form>
        </div>
      )}
    </div>
  );
}

function TextField({
  label,
  value,
  onChange,
  type = 'text',
  placeholder,
  maxLength,
  extra = '',
  note,
}: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  type?: string;
  placeholder?: string;
  maxLength?: number;
  extra?: string;
  /** A line saying the value needs the host's review. */
  note?: string;
}) {
  const noteId = useId();
  // The note sits outside the label: the field's name stays its label alone.
  return (
    <div>
      <label className="block">
        <span className={labelClass}>{label}</span>
        <input
          type={type}
          className={`${fieldClass} ${extra}`}
          value={value}
          placeholder={placeholder}
          maxLength={maxLength}
          aria-invalid={note ? true : undefined}
          aria-describedby={note ? noteId : undefined}
          onChange={(e) => onChange(e.target.value)}
        />
      </label>
      {note && (
        <p id={noteId} data-review className="mt-1 text-xs font-medium text-amber-700">
          {note}
        </p>
      )}
    </div>
  );
}
