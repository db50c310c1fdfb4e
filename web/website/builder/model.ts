// The site document the builder edits: blocks of fifteen types, their default content,
// the four themes and the per-device style.

export const BLOCK_TYPES = [
  'Header',
  'Hero',
  'CTA',
  'Features',
  'Gallery',
  'Testimonials',
  'ApartmentsGrid',
  'Pricing',
  'FAQ',
  'Location',
  'ContactForm',
  'Footer',
  'AvailabilityWidget',
  'LeadsForm',
  'SocialProof',
] as const;

export type BlockType = (typeof BLOCK_TYPES)[number];

export const isBlockType = (value: unknown): value is BlockType =>
  typeof value === 'string' && (BLOCK_TYPES as readonly string[]).includes(value);

export type Device = 'desktop' | 'tablet' | 'mobile';
export const DEVICES: readonly Device[] = ['desktop', 'tablet', 'mobile'];

export interface BlockStyle {
  background?: string;
  text?: string;
  padding?: string;
  rounded?: string;
  shadow?: string;
  border?: string;
  align?: string;
  maxWidth?: string;
}

export const STYLE_KEYS = [
  'background',
  'text',
  'padding',
  'rounded',
  'shadow',
  'border',
  'align',
  'maxWidth',
] as const satisfies readonly (keyof BlockStyle)[];

export type Props = Record<string, unknown>;

export interface BuilderBlock {
  id: string;
  type: BlockType;
  props: Props;
  style: BlockStyle;
  styleOverrides?: Partial<Record<Device, BlockStyle>>;
}

export interface DocumentMeta {
  template: string;
  name: string;
  updatedAt: number;
  publishedAt?: number;
}

export interface BuilderDocument {
  meta: DocumentMeta;
  blocks: BuilderBlock[];
}

export const THEMES = ['Minimal', 'Luxury', 'Conversion', 'Rustic'] as const;

/** Time in base 36, "_", seven random base-36 characters. */
export function newBlockId(): string {
  return `${Date.now().toString(36)}_${Math.random().toString(36).slice(2, 9)}`;
}

export function deviceWidth(device: string): number {
  if (device === 'mobile') return 390;
  if (device === 'tablet') return 820;
  return 1200;
}

/** The block's style with its override for the device laid over it. */
export function effectiveStyle(
  block: Pick<BuilderBlock, 'style' | 'styleOverrides'>,
  device: string,
): BlockStyle {
  const override = block.styleOverrides?.[device as Device];
  return override ? { ...block.style, ...override } : block.style;
}

export function maxWidthClass(maxWidth: unknown): string {
  if (maxWidth === 'prose') return 'max-w-3xl';
  if (maxWidth === 'full') return 'max-w-none';
  return 'max-w-6xl';
}

export function alignClass(align: unknown): string {
  if (align === 'center') return 'text-center';
  if (align === 'right') return 'text-right';
  return 'text-left';
}

const THEME_STYLES: Record<(typeof THEMES)[number], BlockStyle> = {
  Minimal: {
    background: 'bg-white',
    text: 'text-neutral-900',
    padding: 'py-12 px-6',
    shadow: 'shadow-sm',
    border: 'border border-neutral-200',
  },
  Luxury: {
    background: 'bg-neutral-950',
    text: 'text-neutral-100',
    padding: 'py-12 px-6',
    shadow: 'shadow-lg',
    border: 'border border-white/10',
  },
  Conversion: {
    background: 'bg-white',
    text: 'text-neutral-900',
    padding: 'py-10 px-6',
    shadow: 'shadow-md',
    border: 'border border-neutral-200',
  },
  Rustic: {
    background: 'bg-amber-50',
    text: 'text-amber-950',
    padding: 'py-12 px-6',
    shadow: 'shadow-md',
    border: 'border border-amber-200',
  },
};

export function themeStyle(theme: string): BlockStyle {
  const base = Object.hasOwn(THEME_STYLES, theme)
    ? (THEME_STYLES as Record<string, BlockStyle>)[theme]!
    : THEME_STYLES.Minimal;
  return { ...base, rounded: 'rounded-2xl', align: 'left', maxWidth: 'screen' };
}

// Taken once, when the builder loads.
const YEAR = new Date().getFullYear();

const items = <K extends string>(keys: readonly K[], rows: readonly (readonly unknown[])[]) =>
  rows.map((row) => Object.fromEntries(keys.map((k, i) => [k, row[i]])) as Record<K, unknown>);

export const blockDefaults: Record<BlockType, Props> = {
  Header: {
    brand: 'Varnelo',
    menu: ['Apartamentos', 'Servicios', 'Ubicación', 'Contacto'],
    ctaLabel: 'Reservar',
  },
  Hero: {
    eyebrow: 'Alojamientos',
    title: 'Tu escapada perfecta empieza aquí',
    subtitle: 'Gestiona, vende y convierte con una web rápida, bonita y lista para reservar.',
    primaryCta: 'Ver disponibilidad',
    secondaryCta: 'Contactar',
  },
  CTA: {
    title: '¿Listo para reservar?',
    subtitle: 'Respuesta rápida por WhatsApp y confirmación inmediata.',
    button: 'Escríbenos',
  },
  Features: {
    title: 'Lo que incluye',
    items: items(
      ['title', 'desc'],
      [
        ['Check-in fácil', 'Instrucciones claras y automatizadas.'],
        ['Calendario sincronizado', 'Evita overbooking con iCal.'],
        ['Pagos y facturación', 'Control de pagos y documentos.'],
        ['Soporte pro', 'Te ayudamos a dejarlo fino.'],
      ],
    ),
  },
  Gallery: {
    title: 'Galería',
    images: ['Salón luminoso', 'Dormitorio', 'Cocina equipada', 'Terraza', 'Baño', 'Vistas'].map(
      (caption) => ({
        url: '',
        caption,
      }),
    ),
  },
  Testimonials: {
    title: 'Opiniones',
    items: items(
      ['name', 'text'],
      [
        ['Lucía', 'Muy limpio, ubicación perfecta. Repetiremos.'],
        ['Marcos', 'Proceso de reserva sencillo y trato excelente.'],
        ['Elena', 'Todo tal cual en fotos, súper cómodo.'],
      ],
    ),
  },
  ApartmentsGrid: {
    title: 'Nuestros apartamentos',
    cards: items(
      ['name', 'price', 'badges', 'desc'],
      [
        ['Apartamento Centro', 'desde 89€/noche', ['WiFi', 'A/C'], 'Ideal para parejas y escapadas.'],
        ['Suite Premium', 'desde 129€/noche', ['Parking', 'Vistas'], 'Más espacio y mejores vistas.'],
        ['Familiar', 'desde 109€/noche', ['Cocina', 'Lavadora'], 'Perfecto para familias.'],
      ],
    ),
  },
  Pricing: {
    title: 'Tarifas claras',
    plans: items(
      ['name', 'price', 'items', 'highlight'],
      [
        ['Flexible', 'Mejor precio', ['Cancelación flexible', 'Pago en dos partes', 'Soporte'], false],
        ['No reembolsable', '-10%', ['Descuento directo', 'Pago inmediato', 'Confirmación'], true],
        ['Larga estancia', '-15%', ['7+ noches', 'Prioridad', 'Condiciones especiales'], false],
      ],
    ),
  },
  FAQ: {
    title: 'Preguntas frecuentes',
    items: items(
      ['q', 'a'],
      [
        ['¿A qué hora es el check-in?', 'Desde las 15:00. Te enviamos instrucciones el día anterior.'],
        ['¿Hay cuna?', 'Sí, bajo petición y según disponibilidad.'],
        ['¿Se admiten mascotas?', 'Depende del apartamento. Consúltanos.'],
      ],
    ),
  },
  Location: {
    title: 'Ubicación',
    subtitle: 'Estamos cerca de todo: restaurantes, transporte y puntos de interés.',
    address: 'Valencia / Ciutat Vella',
    mapNote: 'Aquí iría un mapa (integración futura).',
  },
  ContactForm: {
    title: 'Contacto',
    subtitle: 'Te respondemos rápido.',
    fields: ['Nombre', 'Email', 'Teléfono', 'Mensaje'],
    submit: 'Enviar',
  },
  Footer: {
    brand: 'Varnelo',
    note: `\u00a9 ${YEAR} — Todos los derechos reservados.`,
    links: ['Privacidad', 'Términos', 'Cookies'],
  },
  AvailabilityWidget: {
    title: 'Reserva tu estancia',
    subtitle: 'Selecciona fechas y reserva al mejor precio garantizado.',
    cta: 'Consultar',
  },
  LeadsForm: {
    title: 'Solicita información',
    subtitle: 'Déjanos tus datos y te contactaremos en menos de 24h.',
    fields: ['Nombre completo', 'Email de contacto', 'Interés'],
    submit: 'Quiero saber más',
  },
  SocialProof: {
    title: 'Confianza garantizada',
    logos: ['Airbnb Superhost', 'Booking Preferred', 'HomeAway'],
    stats: ['+500 Reservas', '4.9/5 Estrellas', 'Respuesta rápida'],
  },
};

export function createBlock(type: BlockType, theme: string): BuilderBlock {
  return { id: newBlockId(), type, props: structuredClone(blockDefaults[type]), style: themeStyle(theme) };
}

const THEME_SITE_TYPES: readonly BlockType[] = [
  'Header',
  'Hero',
  'Features',
  'Gallery',
  'ApartmentsGrid',
  'Testimonials',
  'Pricing',
  'FAQ',
  'Location',
  'CTA',
  'ContactForm',
  'Footer',
];

type Adjust = Partial<Record<BlockType, { props?: Props; style?: BlockStyle }>>;

const THEME_ADJUSTMENTS: Record<string, Adjust> = {
  Luxury: {
    Hero: {
      props: {
        title: 'Estancias premium con experiencia cinco estrellas',
        subtitle: 'Diseño, confort y una reserva sin fricciones.',
      },
      style: {
        background: 'bg-neutral-950',
        text: 'text-neutral-100',
        border: 'border border-white/10',
        shadow: 'shadow-xl',
      },
    },
    Header: {
      props: { brand: 'Villa Aurora Suites' },
      style: { background: 'bg-neutral-950', text: 'text-neutral-100', border: 'border border-white/10' },
    },
  },
  Conversion: {
    Hero: {
      props: {
        title: 'Reserva en 2 minutos',
        subtitle: 'Disponibilidad en tiempo real. Confirmación rápida. Sin líos.',
      },
      style: {
        background: 'bg-white',
        text: 'text-neutral-900',
        border: 'border border-neutral-200',
        shadow: 'shadow-lg',
      },
    },
    CTA: {
      props: {
        title: 'Últimas fechas disponibles',
        subtitle: 'Asegura tu reserva ahora.',
        button: 'Ver fechas',
      },
    },
  },
  Rustic: {
    Hero: {
      props: {
        title: 'Un refugio con encanto',
        subtitle: 'Calma, naturaleza y una estancia para desconectar.',
      },
    },
  },
};

const RUSTIC_ALL: BlockStyle = {
  background: 'bg-amber-50',
  text: 'text-amber-950',
  border: 'border border-amber-200',
  shadow: 'shadow-md',
};

export function createThemeSite(theme: string, now = Date.now()): BuilderDocument {
  const adjust: Adjust = Object.hasOwn(THEME_ADJUSTMENTS, theme) ? THEME_ADJUSTMENTS[theme]! : {};
  const blocks = THEME_SITE_TYPES.map((type) => {
    const block = createBlock(type, theme);
    const extra = adjust[type];
    if (theme === 'Rustic') block.style = { ...block.style, ...RUSTIC_ALL };
    if (extra?.props) block.props = { ...block.props, ...structuredClone(extra.props) };
    if (extra?.style) block.style = { ...block.style, ...extra.style };
    return block;
  });
  return { meta: { template: theme, name: `Website (${theme})`, updatedAt: now }, blocks };
}
