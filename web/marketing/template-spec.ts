/** The design of a marketing e-mail: six fixed sections. */
export interface EmailTemplateSpec {
  header: { business_name: string; logo_media_id?: string };
  hero: { title: string; subtitle: string; image_media_id?: string };
  body: { text: string };
  offer: { enabled: boolean; badge_text: string; detail_text: string };
  cta: { enabled: boolean; button_text: string; url: string };
  footer: { phone: string; social_links: string[]; unsubscription_notice: boolean };
}

export interface MarketingEmailTemplate {
  id: string;
  name: string;
  template_spec_json: string;
  created_at: number;
  updated_at: number;
}

/** Base address of the built-in templates' call-to-action links (a build setting). */
export const MARKETING_LINK_BASE: string =
  (import.meta.env?.VITE_MARKETING_LINK_BASE as string | undefined) ?? 'https://varnelo.app';

/** Contact address of a sent e-mail's footer when the settings hold none (a build setting). */
export const MARKETING_FALLBACK_CONTACT: string =
  (import.meta.env?.VITE_MARKETING_FALLBACK_CONTACT as string | undefined) ?? 'info@varnelo.app';

/** Contact address written into a campaign's landing page (a build setting). */
export const LANDING_CONTACT_EMAIL: string =
  (import.meta.env?.VITE_LANDING_CONTACT_EMAIL as string | undefined) ?? 'reservas@varnelo.app';

/** The design a template made by the user starts from. */
export function newTemplateSpec(): EmailTemplateSpec {
  return {
    header: { business_name: 'Mi Negocio' },
    hero: { title: 'Nuevo Mensaje', subtitle: 'Subtítulo del mensaje' },
    body: { text: 'Escribe aquí tu mensaje...' },
    offer: { enabled: false, badge_text: 'OFERTA', detail_text: 'Detalles de la oferta' },
    cta: { enabled: false, button_text: 'Saber Más', url: 'https://' },
    footer: { phone: '', social_links: [], unsubscription_notice: true },
  };
}

const isRecord = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);

/**
 * The design the editor and the preview work on: a stored text that does not parse, or lacks
 * a section or a field, gets what is missing from the new-template design; what is there
 * (of the right kind) is kept.
 */
export function completeTemplateSpec(json: string): EmailTemplateSpec {
  let parsed: unknown;
  try {
    parsed = JSON.parse(json);
  } catch {
    parsed = null;
  }
  const base = newTemplateSpec() as unknown as Record<string, Record<string, unknown>>;
  const source = isRecord(parsed) ? parsed : {};
  const out: Record<string, Record<string, unknown>> = {};
  for (const [section, defaults] of Object.entries(base)) {
    const given = isRecord(source[section]) ? source[section] : {};
    const merged: Record<string, unknown> = { ...given };
    for (const [field, value] of Object.entries(defaults)) {
      const have = given[field];
      const sameKind = Array.isArray(value)
        ? Array.isArray(have) && have.every((x) => typeof x === 'string')
        : typeof have === typeof value;
      if (!sameKind) merged[field] = value;
    }
    for (const optional of ['logo_media_id', 'image_media_id']) {
      if (optional in merged && typeof merged[optional] !== 'string') delete merged[optional];
    }
    out[section] = merged;
  }
  return out as unknown as EmailTemplateSpec;
}

interface Seed {
  name: string;
  title: string;
  subtitle: string;
  body: string;
  badge: string;
  detail: string;
  button: string;
  path: string;
  social: string[];
}

const SEEDS: readonly Seed[] = [
  {
    name: 'Cumpleaños - Familiar',
    title: '¡Feliz Cumpleaños!',
    subtitle: 'Queremos celebrar este día especial contigo.',
    body: 'Hola {{nombre}},\n\nTodo el equipo de Varnelo te desea un muy feliz cumpleaños. Esperamos que pases un día fantástico rodeado de tus seres queridos.',
    badge: 'REGALO',
    detail: 'Usa el código BDAY10 para un 10% de descuento en tu próxima estancia.',
    button: 'Reservar con Regalo',
    path: '',
    social: ['Instagram', 'Facebook'],
  },
  {
    name: 'Escapada Romántica',
    title: 'Momentos para Dos',
    subtitle: 'Sorprende a esa persona especial con una escapada inolvidable.',
    body: 'Descubre nuestros apartamentos más románticos, diseñados para crear recuerdos que durarán siempre. Desde cenas a la luz de las velas hasta paseos al atardecer.',
    badge: 'PACK ROMANCE',
    detail: 'Incluye botella de cava y bombones de bienvenida.',
    button: 'Ver Pack Romántico',
    path: '/romance',
    social: ['Instagram'],
  },
  {
    name: 'Última hora - Descuento',
    title: '¡Oferta Relámpago!',
    subtitle: 'Solo este fin de semana. ¿Te lo vas a perder?',
    body: 'A veces los mejores planes son los que no se planean. Aprovecha nuestras tarifas de última hora y escápate hoy mismo.',
    badge: '20% OFF',
    detail: 'Descuento directo aplicado en las fechas seleccionadas.',
    button: '¡Aprovechar Oferta!',
    path: '/last-minute',
    social: [],
  },
  {
    name: 'Repetidores - Gracias',
    title: 'Gracias por volver',
    subtitle: 'Es un placer tenerte de nuevo con nosotros.',
    body: 'Hola {{nombre}},\n\nSabemos que tienes muchas opciones, por eso valoramos enormemente que vuelvas a confiar en Varnelo para tu estancia. ¡Bienvenido a casa de nuevo!',
    badge: 'CLIENTE VIP',
    detail: 'Como cliente recurrente, tienes un late check-out gratuito en esta estancia.',
    button: 'Gestionar Reserva',
    path: '/my-booking',
    social: ['Instagram', 'Twitter'],
  },
];

/** The four built-in templates, in seeding order. */
export function builtInTemplates(): { name: string; spec: EmailTemplateSpec }[] {
  return SEEDS.map((s) => ({
    name: s.name,
    spec: {
      header: { business_name: 'Varnelo' },
      hero: { title: s.title, subtitle: s.subtitle },
      body: { text: s.body },
      offer: { enabled: true, badge_text: s.badge, detail_text: s.detail },
      cta: { enabled: true, button_text: s.button, url: MARKETING_LINK_BASE + s.path },
      footer: { phone: '+34 600 000 000', social_links: [...s.social], unsubscription_notice: true },
    },
  }));
}
