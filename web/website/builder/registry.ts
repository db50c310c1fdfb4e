// What the builder knows of each block type besides how it draws: its name in the library
// and the props the inspector edits. The drawing half lives in the renderers.
import type { BlockStyle, BlockType, Props } from './model';

export interface FieldDef {
  key: string;
  label: string;
  type: 'text' | 'textarea';
}

export interface ArrayFieldDef {
  key: string;
  label: string;
  itemLabel: string;
  fields: FieldDef[];
  defaultItem: Props;
}

export interface BlockMeta {
  title: string;
  description: string;
  contentFields: FieldDef[];
  arrayFields?: ArrayFieldDef[];
}

const text = (key: string, label: string): FieldDef => ({ key, label, type: 'text' });
const area = (key: string, label: string): FieldDef => ({ key, label, type: 'textarea' });
const title = text('title', 'Título');

export const blockMeta: Record<BlockType, BlockMeta> = {
  Header: {
    title: 'Header',
    description: 'Barra superior con marca, menú y CTA.',
    contentFields: [text('brand', 'Marca'), text('ctaLabel', 'Texto CTA')],
  },
  Hero: {
    title: 'Hero',
    description: 'Titular principal con CTA.',
    contentFields: [
      text('eyebrow', 'Eyebrow'),
      title,
      area('subtitle', 'Subtítulo'),
      text('primaryCta', 'CTA principal'),
      text('secondaryCta', 'CTA secundario'),
    ],
  },
  CTA: {
    title: 'CTA',
    description: 'Llamada a la acción corta.',
    contentFields: [title, area('subtitle', 'Subtítulo'), text('button', 'Botón')],
  },
  Features: {
    title: 'Features',
    description: 'Lista de características.',
    contentFields: [title],
    arrayFields: [
      {
        key: 'items',
        label: 'Características',
        itemLabel: 'Feature',
        fields: [title, area('desc', 'Descripción')],
        defaultItem: { title: 'Nueva Feature', desc: 'Descripción de la característica.' },
      },
    ],
  },
  Gallery: {
    title: 'Gallery',
    description: 'Rejilla de imágenes (placeholder).',
    contentFields: [title],
    arrayFields: [
      {
        key: 'images',
        label: 'Imágenes',
        itemLabel: 'Imagen',
        fields: [text('caption', 'Pie de foto')],
        defaultItem: { caption: 'Nueva Imagen', url: '' },
      },
    ],
  },
  Testimonials: {
    title: 'Testimonials',
    description: 'Opiniones de clientes.',
    contentFields: [title],
    arrayFields: [
      {
        key: 'items',
        label: 'Opiniones',
        itemLabel: 'Testimonio',
        fields: [text('name', 'Nombre'), area('text', 'Texto')],
        defaultItem: { name: 'Cliente', text: 'Excelente experiencia.' },
      },
    ],
  },
  ApartmentsGrid: {
    title: 'ApartmentsGrid',
    description: 'Tarjetas de apartamentos.',
    contentFields: [title],
    arrayFields: [
      {
        key: 'cards',
        label: 'Apartamentos',
        itemLabel: 'Apartamento',
        fields: [
          text('name', 'Nombre'),
          area('desc', 'Descripción'),
          text('price', 'Precio'),
          text('badgesRaw', 'Etiquetas (separadas por coma)'),
        ],
        defaultItem: {
          name: 'Nuevo Apartamento',
          desc: 'Descripción...',
          price: 'desde 99€/noche',
          badges: ['WiFi'],
          badgesRaw: 'WiFi',
        },
      },
    ],
  },
  Pricing: {
    title: 'Pricing',
    description: 'Planes / tarifas.',
    contentFields: [title],
    arrayFields: [
      {
        key: 'plans',
        label: 'Planes',
        itemLabel: 'Plan',
        fields: [text('name', 'Nombre'), text('price', 'Precio/Valor')],
        defaultItem: { name: 'Nuevo Plan', price: 'Personalizado', items: ['Opción 1'], highlight: false },
      },
    ],
  },
  FAQ: {
    title: 'FAQ',
    description: 'Preguntas frecuentes.',
    contentFields: [title],
    arrayFields: [
      {
        key: 'items',
        label: 'Preguntas',
        itemLabel: 'Pregunta',
        fields: [text('q', 'Pregunta'), area('a', 'Respuesta')],
        defaultItem: { q: '¿Nueva pregunta?', a: 'Respuesta...' },
      },
    ],
  },
  Location: {
    title: 'Location',
    description: 'Sección ubicación.',
    contentFields: [title, area('subtitle', 'Subtítulo'), text('address', 'Dirección')],
  },
  ContactForm: {
    title: 'ContactForm',
    description: 'Formulario de contacto.',
    contentFields: [title, area('subtitle', 'Subtítulo'), text('submit', 'Texto botón')],
  },
  Footer: { title: 'Footer', description: 'Pie de página.', contentFields: [text('brand', 'Marca')] },
  AvailabilityWidget: {
    title: 'Availability Widget',
    description: 'Widget de calendario y búsqueda de fechas.',
    contentFields: [title, text('subtitle', 'Subtítulo'), text('cta', 'Texto Botón')],
  },
  LeadsForm: {
    title: 'Leads Form',
    description: 'Formulario enfocado a captación de clientes.',
    contentFields: [title, text('subtitle', 'Subtítulo'), text('submit', 'Texto Botón')],
  },
  SocialProof: {
    title: 'Social Proof',
    description: 'Logos y estadísticas de confianza.',
    contentFields: [title],
  },
};

export interface LibraryCategory {
  id: string;
  label: string;
  types: BlockType[];
}

export const blockLibrary: readonly LibraryCategory[] = [
  { id: 'Navigation', label: 'Navegación', types: ['Header', 'Footer'] },
  { id: 'Hero', label: 'Hero / Banners', types: ['Hero'] },
  { id: 'Content', label: 'Contenido', types: ['Features', 'Gallery', 'FAQ'] },
  { id: 'Social', label: 'Social Proof', types: ['Testimonials'] },
  { id: 'Commerce', label: 'Commerce / Listing', types: ['Pricing', 'ApartmentsGrid'] },
  { id: 'Utility', label: 'Utilidades', types: ['Location', 'ContactForm', 'CTA'] },
];

/** The library's categories with only the types whose name or title holds the search text. */
export function filterLibrary(search: string): LibraryCategory[] {
  const needle = search.toLowerCase();
  return blockLibrary
    .map((c) => ({
      ...c,
      types: c.types.filter(
        (t) => t.toLowerCase().includes(needle) || blockMeta[t].title.toLowerCase().includes(needle),
      ),
    }))
    .filter((c) => c.types.length > 0);
}

export const stylePresets: Record<'Soft' | 'Sharp' | 'Luxury' | 'Rustic', BlockStyle> = {
  Soft: {
    rounded: 'rounded-3xl',
    border: 'border-neutral-100',
    shadow: 'shadow-xl shadow-black/5',
    background: 'bg-white',
  },
  Sharp: {
    rounded: 'rounded-none',
    border: 'border-neutral-900',
    shadow: 'shadow-none',
    background: 'bg-white',
  },
  Luxury: {
    rounded: 'rounded-md',
    border: 'border-neutral-200',
    shadow: 'shadow-2xl',
    background: 'bg-white',
  },
  Rustic: {
    rounded: 'rounded-[2rem]',
    border: 'border-stone-200',
    shadow: 'shadow-md',
    background: 'bg-stone-50',
  },
};

/** The label of a list item: its first non-empty title, name, question or caption. */
export function itemTitle(item: unknown, itemLabel: string, index: number): string {
  const rec = item && typeof item === 'object' ? (item as Props) : {};
  for (const key of ['title', 'name', 'q', 'caption']) {
    const v = rec[key];
    if (typeof v === 'string' && v !== '') return v;
  }
  return `${itemLabel} ${index + 1}`;
}
