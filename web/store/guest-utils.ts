// Guest identity helpers and the Spanish province table.

type Maybe<T> = T | null | undefined;

export interface GuestLike {
  id?: Maybe<string>;
  email?: Maybe<string>;
  telefono?: Maybe<string>;
}

export interface StayLike {
  traveler_id?: Maybe<string>;
}

export function normalizeEmail(email: Maybe<string>): string {
  return (email ?? '').trim().toLowerCase();
}

export function normalizePhone(phone: Maybe<string>): string {
  return (phone ?? '').replace(/\D/g, '');
}

export function getGuestSignature(guest: Maybe<GuestLike>): string {
  if (!guest) return 'unknown';
  const email = normalizeEmail(guest.email);
  if (email) return `email:${email}`;
  const phone = normalizePhone(guest.telefono);
  if (phone) return `phone:${phone}`;
  if (guest.id) return `id:${guest.id}`;
  return 'unknown';
}

export function isRecurrent(
  traveler: GuestLike,
  stays: readonly StayLike[],
  travelers: readonly GuestLike[] = [],
): boolean {
  const signature = getGuestSignature(traveler);
  if (signature === 'unknown') return false;
  const byId = new Map(travelers.filter((t) => t.id).map((t) => [t.id as string, t]));
  let count = 0;
  for (const stay of stays) {
    const owner = stay.traveler_id ? byId.get(stay.traveler_id) : undefined;
    const belongs = owner
      ? getGuestSignature(owner) === signature
      : !!stay.traveler_id && stay.traveler_id === traveler.id;
    if (belongs && ++count >= 2) return true;
  }
  return false;
}

const fold = (s: string) => s.trim().toLowerCase().normalize('NFD').replace(/\p{M}/gu, '');

const COMMUNITIES: Readonly<Record<string, readonly string[]>> = {
  'País Vasco': ['alava', 'araba', 'vizcaya', 'bizkaia', 'guipuzcoa', 'gipuzkoa'],
  'Castilla-La Mancha': ['albacete', 'ciudad real', 'cuenca', 'guadalajara', 'toledo'],
  'Comunidad Valenciana': ['alicante', 'alacant', 'castellon', 'castello', 'valencia'],
  Andalucía: ['almeria', 'cadiz', 'cordoba', 'granada', 'huelva', 'jaen', 'malaga', 'sevilla'],
  'Principado de Asturias': ['asturias'],
  'Castilla y León': [
    'avila',
    'burgos',
    'leon',
    'palencia',
    'salamanca',
    'segovia',
    'soria',
    'valladolid',
    'zamora',
  ],
  Extremadura: ['badajoz', 'caceres'],
  'Islas Baleares': ['baleares', 'illes balears', 'palma'],
  Cataluña: ['barcelona', 'girona', 'gerona', 'lleida', 'lerida', 'tarragona'],
  Cantabria: ['cantabria'],
  Ceuta: ['ceuta'],
  Galicia: ['coruña', 'a coruña', 'lugo', 'ourense', 'orense', 'pontevedra'],
  'La Rioja': ['la rioja'],
  'Comunidad de Madrid': ['madrid'],
  Melilla: ['melilla'],
  'Región de Murcia': ['murcia'],
  'Comunidad Foral de Navarra': ['navarra'],
  Canarias: ['palmas', 'las palmas', 'santa cruz de tenerife', 'tenerife'],
  Aragón: ['teruel', 'zaragoza', 'huesca'],
};

export const PROVINCE_TO_CCAA: ReadonlyMap<string, string> = new Map(
  Object.entries(COMMUNITIES).flatMap(([community, keys]) => keys.map((k) => [fold(k), community] as const)),
);

export function getCCAA(province: Maybe<string>): string {
  if (!province || !province.trim()) return 'Desconocida';
  return PROVINCE_TO_CCAA.get(fold(province)) ?? 'Otra';
}

export function getAccountingBucketLabel(bucket: Maybe<string>): string {
  if (bucket === 'A') return 'Oficial';
  if (bucket === 'B') return 'Efectivo';
  return bucket ? bucket : 'General';
}

export const guestUtils = {
  normalizeEmail,
  normalizePhone,
  getGuestSignature,
  isRecurrent,
  getCCAA,
  getAccountingBucketLabel,
};
