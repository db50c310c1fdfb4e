// A site built from a property's own data: the generated blocks, the bindings that say
// which member comes from which datum, and their resolution against a snapshot.
import type { BlockStyle, BlockType, BuilderBlock, BuilderDocument, DocumentMeta, Props } from './model';

export const TEMPLATE_LEVELS = ['BASIC', 'STANDARD', 'PRO', 'PRO_TOP'] as const;
export type TemplateLevel = (typeof TEMPLATE_LEVELS)[number];

/** The snapshot values a binding may name. The user settings are never one of them. */
export const BINDING_SOURCES = [
  'property.name',
  'property.description',
  'property.location',
  'property.email',
  'property.phone',
  'apartments',
  'media',
] as const;

export interface SiteDraft {
  propertyId: string;
  templateLevel: TemplateLevel;
  bindings: Record<string, string>;
  blocks: BuilderBlock[];
  meta: DocumentMeta;
}

export interface SiteOverrides {
  touchedFields: string[];
  overridesByPath: Record<string, unknown>;
  hiddenEntities: unknown[];
  ordering: Record<string, unknown>;
}

export const freshOverrides = (): SiteOverrides => ({
  touchedFields: [],
  overridesByPath: {},
  hiddenEntities: [],
  ordering: {},
});

/** What the generator reads of a property snapshot. */
export interface SiteSnapshot {
  property: {
    id: string;
    name: string;
    description?: unknown;
    location?: unknown;
    logo?: unknown;
    email?: unknown;
    phone?: unknown;
  };
  apartments: readonly { id: string; name: string }[];
  media: readonly { data_base64?: unknown; filename?: unknown }[];
  settings?: { contact_email?: unknown; contact_phone?: unknown };
}

// Our own stock photos, served with the app.
export const STOCK_HERO = 'website/stock-hero.jpg';
export const STOCK_APARTMENT = 'website/stock-apartment.jpg';

const GALLERY_SIZE = 6;

const present = (v: unknown) => v !== undefined && v !== null;
const filled = (v: unknown) => present(v) && v !== '';
const str = (v: unknown) => (present(v) ? String(v) : '');

/** The gallery images of a project: its first six media, each an address and a caption. */
export function mediaImages(snapshot: SiteSnapshot): { url: string; caption: string }[] {
  return snapshot.media.slice(0, GALLERY_SIZE).map((m) => ({
    url: filled(m.data_base64) ? str(m.data_base64) : str(m.filename),
    caption: str(m.filename),
  }));
}

/** The apartment cards: only what a public card shows, never the stored row. */
export function apartmentCards(snapshot: SiteSnapshot): Props[] {
  return snapshot.apartments.map((a) => ({
    id: str(a.id),
    name: str(a.name),
    description: '',
    price: 'Desde 100€/noche',
    image: STOCK_APARTMENT,
  }));
}

interface BlockPlan {
  id: string;
  type: BlockType;
  from: TemplateLevel;
  only?: readonly TemplateLevel[];
  props: (s: SiteSnapshot, year: number) => Props;
  style: BlockStyle;
  bindings?: Record<string, (typeof BINDING_SOURCES)[number]>;
}

const look = (background: string, text: string, padding: string, align?: string): BlockStyle =>
  align ? { background, text, padding, align } : { background, text, padding };

const PLANS: readonly BlockPlan[] = [
  {
    id: 'header-1',
    type: 'Header',
    from: 'BASIC',
    props: (s) => ({
      siteName: s.property.name,
      logoUrl: s.property.logo,
      links: [
        { label: 'Inicio', href: '#' },
        { label: 'Alojamientos', href: '#apartments' },
        { label: 'Ubicación', href: '#location' },
        { label: 'Contacto', href: '#contact' },
      ],
    }),
    style: look('bg-white', 'text-neutral-900', 'py-4 px-6'),
  },
  {
    id: 'hero-1',
    type: 'Hero',
    from: 'BASIC',
    props: (s) => ({
      title: s.property.name,
      subtitle: present(s.property.description)
        ? s.property.description
        : 'Disfruta de una estancia inolvidable.',
      ctaText: 'Reservar Ahora',
      ctaHref: '#apartments',
      backgroundImage: filled(s.media[0]?.data_base64) ? str(s.media[0]!.data_base64) : STOCK_HERO,
    }),
    style: look('bg-neutral-900', 'text-white', 'py-20 px-6', 'center'),
    bindings: { 'props.title': 'property.name', 'props.subtitle': 'property.description' },
  },
  {
    id: 'apartments-1',
    type: 'ApartmentsGrid',
    from: 'STANDARD',
    props: (s) => ({
      title: 'Nuestros Alojamientos',
      subtitle: 'Elige el que mejor se adapte a ti.',
      apartments: apartmentCards(s),
    }),
    style: look('bg-white', 'text-neutral-900', 'py-16 px-6'),
    bindings: { 'props.apartments': 'apartments' },
  },
  {
    id: 'location-1',
    type: 'Location',
    from: 'STANDARD',
    props: (s) => ({
      title: 'Donde Estamos',
      address: present(s.property.location) ? s.property.location : 'Calle Falsa 123, Madrid',
      mapUrl: '',
    }),
    style: look('bg-neutral-50', 'text-neutral-900', 'py-16 px-6'),
    bindings: { 'props.address': 'property.location' },
  },
  {
    id: 'gallery-1',
    type: 'Gallery',
    from: 'STANDARD',
    props: (s) => ({ title: 'Galería', images: mediaImages(s) }),
    style: look('bg-white', 'text-neutral-900', 'py-16 px-6'),
    bindings: { 'props.images': 'media' },
  },
  {
    id: 'faq-1',
    type: 'FAQ',
    from: 'PRO',
    props: () => ({
      title: 'Preguntas Frecuentes',
      items: [
        { q: '¿Cuál es el horario de entrada?', a: 'A partir de las 15:00.' },
        { q: '¿Aceptan mascotas?', a: 'Consultar según el alojamiento.' },
      ],
    }),
    style: look('bg-neutral-50', 'text-neutral-900', 'py-16 px-6'),
  },
  {
    id: 'cta-1',
    type: 'CTA',
    from: 'PRO',
    props: () => ({
      title: '¿Listo para tu próxima aventura?',
      subtitle: 'Reserva directamente con nosotros y obtén el mejor precio.',
      button: 'Reservar Ahora',
    }),
    style: look('bg-indigo-600', 'text-white', 'py-16 px-6', 'center'),
  },
  {
    id: 'social-1',
    type: 'SocialProof',
    from: 'PRO_TOP',
    props: () => ({
      title: 'Lo que dicen de nosotros',
      items: [
        { name: 'Airbnb Superhost', comment: 'Reconocidos por nuestra hospitalidad.' },
        { name: 'Booking.com', comment: 'Puntuación media de 9.5.' },
      ],
    }),
    style: look('bg-white', 'text-neutral-900', 'py-12 px-6'),
  },
  {
    id: 'availability-1',
    type: 'AvailabilityWidget',
    from: 'PRO_TOP',
    props: () => ({ title: 'Consulta Disponibilidad Real' }),
    style: look('bg-neutral-900', 'text-white', 'py-12 px-6'),
  },
  {
    id: 'contact-1',
    type: 'ContactForm',
    from: 'BASIC',
    props: (s) => ({
      title: 'Contacto',
      email: filled(s.property.email) ? s.property.email : s.settings?.contact_email,
      phone: filled(s.property.phone) ? s.property.phone : s.settings?.contact_phone,
    }),
    style: look('bg-neutral-50', 'text-neutral-900', 'py-16 px-6'),
    bindings: { 'props.email': 'property.email', 'props.phone': 'property.phone' },
  },
  {
    id: 'footer-1',
    type: 'Footer',
    from: 'BASIC',
    props: (s, year) => ({ text: `\u00a9 ${year} ${s.property.name}. Todos los derechos reservados.` }),
    style: look('bg-white', 'text-neutral-500', 'py-8 px-6', 'center'),
  },
];

const rank = (level: string) => Math.max(0, TEMPLATE_LEVELS.indexOf(level as TemplateLevel));

export function generateSiteFromProperty(
  snapshot: SiteSnapshot,
  level: TemplateLevel,
  now = Date.now(),
): SiteDraft {
  const year = new Date(now).getFullYear();
  const blocks: BuilderBlock[] = [];
  const bindings: Record<string, string> = {};
  for (const plan of PLANS) {
    if (rank(level) < rank(plan.from)) continue;
    blocks.push({
      id: plan.id,
      type: plan.type,
      props: plan.props(snapshot, year),
      style: { ...plan.style },
    });
    for (const [member, source] of Object.entries(plan.bindings ?? {}))
      bindings[`${plan.id}.${member}`] = source;
  }
  return {
    propertyId: snapshot.property.id,
    templateLevel: level,
    bindings,
    blocks,
    meta: { template: 'Minimal', name: `Sitio de ${snapshot.property.name}`, updatedAt: now },
  };
}

const FORBIDDEN = new Set(['__proto__', 'constructor', 'prototype']);

/** The dot-separated segments of a path, or null when one of them could reach a prototype. */
export function pathSegments(path: string): string[] | null {
  const parts = path.split('.');
  return parts.some((p) => FORBIDDEN.has(p) || p === '') ? null : parts;
}

/** Follows the path over own members only; undefined when a member is missing. */
function readPath(root: unknown, parts: readonly string[]): unknown {
  let cur = root;
  for (const part of parts) {
    if (cur === null || typeof cur !== 'object' || !Object.hasOwn(cur, part)) return undefined;
    cur = (cur as Record<string, unknown>)[part];
  }
  return cur;
}

/** Sets the value at the path, creating empty objects for missing members on the way. */
function writePath(root: Record<string, unknown>, parts: readonly string[], value: unknown): void {
  let cur = root;
  for (const part of parts.slice(0, -1)) {
    const next = Object.hasOwn(cur, part) ? cur[part] : undefined;
    if (next === null || typeof next !== 'object') {
      const made: Record<string, unknown> = {};
      cur[part] = made;
      cur = made;
    } else cur = next as Record<string, unknown>;
  }
  cur[parts[parts.length - 1]!] = value;
}

/** The value a source names: lists through the same projection as generation. */
export function readSource(snapshot: SiteSnapshot, source: string): unknown {
  if (source === 'apartments') return apartmentCards(snapshot);
  if (source === 'media') return mediaImages(snapshot);
  if (!(BINDING_SOURCES as readonly string[]).includes(source)) return undefined;
  return readPath(snapshot, source.split('.'));
}

/** The member path of a binding path that belongs to the block, or null. */
function memberOf(path: string, blockId: string): string[] | null {
  const prefix = `${blockId}.`;
  if (!path.startsWith(prefix)) return null;
  return pathSegments(path.slice(prefix.length));
}

// The property form stores an empty contact as "": it means "none", so the contact keeps the
// settings' address it was generated with.
const CONTACT_SOURCES = new Set(['property.email', 'property.phone']);

export function resolveBindings(
  draft: SiteDraft,
  overrides: SiteOverrides,
  snapshot: SiteSnapshot,
): BuilderDocument {
  const touched = new Set(overrides.touchedFields);
  const blocks = draft.blocks.map((original) => {
    const block = structuredClone(original) as unknown as Record<string, unknown>;
    for (const [path, source] of Object.entries(draft.bindings)) {
      const member = memberOf(path, original.id);
      if (!member || touched.has(path)) continue;
      const value = readSource(snapshot, source);
      if (!present(value) || (value === '' && CONTACT_SOURCES.has(source))) continue;
      writePath(block, member, value);
    }
    for (const [path, value] of Object.entries(overrides.overridesByPath)) {
      const member = memberOf(path, original.id);
      if (member) writePath(block, member, structuredClone(value));
    }
    return block as unknown as BuilderBlock;
  });
  return { meta: { ...draft.meta }, blocks };
}

/** The draft at another level: missing sections go in before its footer; nothing is removed. */
export function upgradeTemplateLevel(
  draft: SiteDraft,
  level: TemplateLevel,
  snapshot: SiteSnapshot,
  now = Date.now(),
): SiteDraft {
  const fresh = generateSiteFromProperty(snapshot, level, now);
  const have = new Set(draft.blocks.map((b) => b.type));
  const missing = fresh.blocks.filter((b) => !have.has(b.type));
  const footer = draft.blocks.findIndex((b) => b.type === 'Footer');
  const blocks = [...draft.blocks];
  if (footer < 0) blocks.push(...missing);
  else blocks.splice(footer, 0, ...missing);
  return {
    ...draft,
    templateLevel: level,
    blocks,
    bindings: { ...draft.bindings, ...fresh.bindings },
    meta: { ...draft.meta, template: draft.meta.template || 'Minimal', updatedAt: now },
  };
}
