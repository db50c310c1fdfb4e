// How each block type draws. Every value of a document reaches the page as text; the only
// addresses written are the ones `safeHref` and `safeImageSrc` accept.
import type { ReactNode } from 'react';
import {
  BLOCK_TYPES,
  alignClass,
  maxWidthClass,
  type BlockStyle,
  type BlockType,
  type BuilderBlock,
  type Props,
} from './model';
import { blockMeta, type BlockMeta } from './registry';
import { safeHref, safeImageSrc } from './safe';

const txt = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const rec = (v: unknown): Props => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Props) : {});
const texts = (v: unknown) => list(v).map(txt);
const cx = (...parts: (string | undefined | false)[]) => parts.filter(Boolean).join(' ');

interface Part {
  props: Props;
  style: BlockStyle;
}

const card = (s: BlockStyle, shadow = true) =>
  cx(s.rounded || 'rounded-2xl', s.border || 'border border-black/10', shadow && (s.shadow || 'shadow-sm'));

function Frame({
  style,
  as = 'section',
  children,
}: {
  style: BlockStyle;
  as?: 'section' | 'footer' | 'div';
  children: ReactNode;
}) {
  const Tag = as;
  return (
    <Tag className={cx('w-full', style.background, style.text)}>
      <div className={cx('mx-auto', maxWidthClass(style.maxWidth), style.padding)}>{children}</div>
    </Tag>
  );
}

const Heading = ({ children }: { children: ReactNode }) => (
  <h2 className="mb-6 text-2xl font-bold tracking-tight">{children}</h2>
);

function Link({ href, className, children }: { href: unknown; className?: string; children: ReactNode }) {
  const safe = safeHref(href);
  return safe ? (
    <a href={safe} className={className}>
      {children}
    </a>
  ) : (
    <span className={className}>{children}</span>
  );
}

function Header({ props, style }: Part) {
  const links = list(props.links).map(rec);
  const menu: { label: string; href?: unknown }[] = Array.isArray(props.menu)
    ? texts(props.menu).map((label) => ({ label }))
    : links.map((l) => ({ label: txt(l.label), href: l.href }));
  const logo = safeImageSrc(props.logoUrl);
  return (
    <Frame style={style} as="div">
      <div className="flex items-center justify-between gap-6">
        <div className="flex items-center gap-3 text-lg font-bold">
          {logo && <img src={logo} alt="" className="h-8 w-8 rounded object-cover" />}
          <span>{txt(props.brand ?? props.siteName)}</span>
        </div>
        <nav className="hidden items-center gap-5 text-sm opacity-80 @3xl:flex">
          {menu.map((m, i) => (
            <Link key={i} href={m.href}>
              {m.label}
            </Link>
          ))}
        </nav>
        {props.ctaLabel !== undefined && (
          <button
            type="button"
            className="rounded-full bg-neutral-900 px-4 py-2 text-sm font-semibold text-white"
          >
            {txt(props.ctaLabel)}
          </button>
        )}
      </div>
    </Frame>
  );
}

function Hero({ props, style }: Part) {
  const image = safeImageSrc(props.backgroundImage);
  const primary = txt(props.primaryCta ?? props.ctaText);
  const primaryClass = 'rounded-full bg-neutral-900 px-6 py-3 text-sm font-semibold text-white shadow';
  return (
    <section className={cx('relative w-full overflow-hidden', style.background, style.text)}>
      {image && <img src={image} alt="" className="absolute inset-0 h-full w-full object-cover opacity-40" />}
      <div
        className={cx(
          'relative mx-auto',
          maxWidthClass(style.maxWidth),
          style.padding,
          alignClass(style.align),
        )}
      >
        {txt(props.eyebrow) && (
          <p className="mb-3 text-xs font-semibold uppercase tracking-widest opacity-70">
            {txt(props.eyebrow)}
          </p>
        )}
        <h1 className="text-4xl font-extrabold tracking-tight @3xl:text-5xl">{txt(props.title)}</h1>
        <p className="mt-4 text-lg opacity-80">{txt(props.subtitle)}</p>
        <div
          className={cx(
            'mt-8 flex flex-wrap gap-3',
            style.align === 'center' && 'justify-center',
            style.align === 'right' && 'justify-end',
          )}
        >
          {props.ctaHref !== undefined && safeHref(props.ctaHref) ? (
            <Link href={props.ctaHref} className={primaryClass}>
              {primary}
            </Link>
          ) : (
            <button type="button" className={primaryClass}>
              {primary}
            </button>
          )}
          {props.secondaryCta !== undefined && (
            <button
              type="button"
              className="rounded-full border border-current px-6 py-3 text-sm font-semibold"
            >
              {txt(props.secondaryCta)}
            </button>
          )}
        </div>
      </div>
    </section>
  );
}

function CTA({ props, style }: Part) {
  return (
    <Frame style={style}>
      <div className={cx('p-8', card(style), alignClass(style.align))}>
        <h3 className="text-2xl font-bold">{txt(props.title)}</h3>
        <p className="mt-2 opacity-80">{txt(props.subtitle)}</p>
        <button
          type="button"
          className="mt-6 rounded-full bg-neutral-900 px-6 py-3 text-sm font-semibold text-white"
        >
          {txt(props.button)}
        </button>
      </div>
    </Frame>
  );
}

function Features({ props, style }: Part) {
  return (
    <Frame style={style}>
      <Heading>{txt(props.title)}</Heading>
      <div className="grid gap-4 @3xl:grid-cols-2 @5xl:grid-cols-4">
        {list(props.items)
          .map(rec)
          .map((item, i) => (
            <div key={i} className={cx('p-5', card(style))}>
              <p className="font-semibold">{txt(item.title)}</p>
              <p className="mt-2 text-sm opacity-75">{txt(item.desc)}</p>
            </div>
          ))}
      </div>
    </Frame>
  );
}

function Gallery({ props, style }: Part) {
  return (
    <Frame style={style}>
      <Heading>{txt(props.title)}</Heading>
      <div className="grid grid-cols-2 gap-4 @3xl:grid-cols-3">
        {list(props.images)
          .map(rec)
          .map((image, i) => (
            <div
              key={i}
              className={cx('relative aspect-[4/3] overflow-hidden bg-neutral-200/60', card(style, false))}
            >
              <span className="absolute inset-x-0 bottom-0 bg-black/50 px-3 py-1.5 text-xs text-white">
                {txt(image.caption) || `Imagen ${i + 1}`}
              </span>
            </div>
          ))}
      </div>
      <p className="mt-4 text-xs opacity-60">*Integración de subida de imágenes: siguiente fase.</p>
    </Frame>
  );
}

function Testimonials({ props, style }: Part) {
  return (
    <Frame style={style}>
      <Heading>{txt(props.title)}</Heading>
      <div className="grid gap-4 @3xl:grid-cols-3">
        {list(props.items)
          .map(rec)
          .map((item, i) => (
            <figure key={i} className={cx('p-5', card(style))}>
              <blockquote className="text-sm">“{txt(item.text)}”</blockquote>
              <figcaption className="mt-3 text-sm font-semibold">{txt(item.name)}</figcaption>
            </figure>
          ))}
      </div>
    </Frame>
  );
}

/** The badges of a card: the comma list when it has any entry, else the `badges` list. */
export function cardBadges(item: Props): string[] {
  const raw = txt(item.badgesRaw);
  if (raw === '') return texts(item.badges);
  return raw
    .split(',')
    .map((p) => p.trim())
    .filter(Boolean);
}

function ApartmentsGrid({ props, style }: Part) {
  const cards: Props[] = Array.isArray(props.cards)
    ? list(props.cards).map(rec)
    : list(props.apartments)
        .map(rec)
        .map((a) => ({ ...a, desc: a.desc ?? a.description }));
  return (
    <Frame style={style}>
      <Heading>{txt(props.title)}</Heading>
      {txt(props.subtitle) && <p className="-mt-4 mb-6 opacity-75">{txt(props.subtitle)}</p>}
      <div className="grid gap-4 @3xl:grid-cols-3">
        {cards.map((item, i) => {
          const image = safeImageSrc(item.image);
          return (
            <div key={i} className={cx('overflow-hidden', card(style))}>
              {image && <img src={image} alt="" className="aspect-[4/3] w-full object-cover" />}
              <div className="p-5">
                <p className="font-semibold">{txt(item.name)}</p>
                <p className="mt-1 text-sm opacity-75">{txt(item.desc)}</p>
                <p className="mt-3 text-sm font-semibold">{txt(item.price)}</p>
                <div className="mt-3 flex flex-wrap gap-2">
                  {cardBadges(item).map((b, j) => (
                    <span key={j} className="rounded-full bg-black/5 px-2.5 py-0.5 text-xs" data-badge="">
                      {b}
                    </span>
                  ))}
                </div>
              </div>
            </div>
          );
        })}
      </div>
    </Frame>
  );
}

function Pricing({ props, style }: Part) {
  return (
    <Frame style={style}>
      <Heading>{txt(props.title)}</Heading>
      <div className="grid gap-4 @3xl:grid-cols-3">
        {list(props.plans)
          .map(rec)
          .map((plan, i) => (
            <div
              key={i}
              className={cx('p-6', card(style), plan.highlight === true && 'ring-2 ring-neutral-900')}
            >
              <p className="font-semibold">{txt(plan.name)}</p>
              <p className="mt-1 text-2xl font-bold">{txt(plan.price)}</p>
              <ul className="mt-4 space-y-1 text-sm">
                {texts(plan.items).map((item, j) => (
                  <li key={j}>• {item}</li>
                ))}
              </ul>
              <button
                type="button"
                className="mt-5 w-full rounded-full border border-current py-2 text-sm font-semibold"
              >
                Elegir
              </button>
            </div>
          ))}
      </div>
    </Frame>
  );
}

function FAQ({ props, style }: Part) {
  return (
    <Frame style={style}>
      <Heading>{txt(props.title)}</Heading>
      <div className="space-y-3">
        {list(props.items)
          .map(rec)
          .map((item, i) => (
            <div key={i} className={cx('p-5', card(style))}>
              <p className="font-semibold">{txt(item.q)}</p>
              <p className="mt-2 text-sm opacity-75">{txt(item.a)}</p>
            </div>
          ))}
      </div>
    </Frame>
  );
}

function Location({ props, style }: Part) {
  return (
    <Frame style={style}>
      <Heading>{txt(props.title)}</Heading>
      {txt(props.subtitle) && <p className="-mt-4 mb-6 opacity-75">{txt(props.subtitle)}</p>}
      <div className="grid gap-4 @3xl:grid-cols-2">
        <div className={cx('p-5', card(style))}>
          <p className="text-xs font-semibold uppercase opacity-60">Dirección</p>
          <p className="mt-2">{txt(props.address)}</p>
        </div>
        <div className={cx('p-5', card(style))}>
          <p className="text-xs font-semibold uppercase opacity-60">Mapa</p>
          <p className="mt-2 text-sm opacity-75">{txt(props.mapNote)}</p>
        </div>
      </div>
    </Frame>
  );
}

const EMAIL = /^[^\s@<>"]+@[^\s@<>"]+$/;
const PHONE = /^\+?[\d\s().-]{3,}$/;

function ContactForm({ props, style }: Part) {
  const email = txt(props.email);
  const phone = txt(props.phone);
  return (
    <Frame style={style}>
      <div className="grid gap-8 @3xl:grid-cols-2">
        <div>
          <h2 className="text-2xl font-bold">{txt(props.title)}</h2>
          <p className="mt-2 opacity-75">{txt(props.subtitle)}</p>
          {(email || phone) && (
            <div className="mt-4 space-y-1 text-sm">
              {email && (
                <p data-contact="email">
                  <Link href={EMAIL.test(email) ? `mailto:${email}` : null}>{email}</Link>
                </p>
              )}
              {phone && (
                <p data-contact="phone">
                  <Link href={PHONE.test(phone) ? `tel:${phone.replace(/[\s().-]/g, '')}` : null}>
                    {phone}
                  </Link>
                </p>
              )}
            </div>
          )}
        </div>
        <div className={cx('space-y-3 p-5', card(style))}>
          {texts(props.fields).map((f, i) => (
            <input
              key={i}
              placeholder={f}
              readOnly
              className="w-full rounded-lg border border-black/10 bg-white/60 px-3 py-2 text-sm"
            />
          ))}
          <button
            type="button"
            className="w-full rounded-full bg-neutral-900 py-2 text-sm font-semibold text-white"
          >
            {txt(props.submit)}
          </button>
          <p className="text-xs opacity-60">*Formulario demo (sin envío real).</p>
        </div>
      </div>
    </Frame>
  );
}

function Footer({ props, style }: Part) {
  return (
    <Frame style={style} as="footer">
      <div className="flex flex-wrap items-center justify-between gap-4">
        <span className="font-semibold">{txt(props.brand)}</span>
        <div className="flex gap-4 text-sm opacity-75">
          {texts(props.links).map((l, i) => (
            <span key={i}>{l}</span>
          ))}
        </div>
      </div>
      <p className={cx('mt-4 text-xs opacity-70', alignClass(style.align))}>
        {txt(props.note ?? props.text)}
      </p>
    </Frame>
  );
}

function AvailabilityWidget({ props, style }: Part) {
  return (
    <Frame style={style} as="div">
      <div className="mx-auto max-w-2xl rounded-2xl bg-white/10 p-6 text-center backdrop-blur">
        <h3 className="text-2xl font-bold">{txt(props.title)}</h3>
        <p className="mt-2 opacity-75">{txt(props.subtitle)}</p>
        <div className="mt-5 grid grid-cols-2 gap-3">
          <div className="rounded-lg border border-current/20 px-3 py-2 text-sm opacity-70">Check-in</div>
          <div className="rounded-lg border border-current/20 px-3 py-2 text-sm opacity-70">Check-out</div>
        </div>
        <button
          type="button"
          className="mt-5 rounded-full bg-indigo-600 px-6 py-2 text-sm font-semibold text-white"
        >
          {txt(props.cta)}
        </button>
      </div>
    </Frame>
  );
}

function LeadsForm({ props, style }: Part) {
  return (
    <Frame style={style} as="div">
      <div className="mx-auto max-w-md">
        <h3 className="text-2xl font-bold">{txt(props.title)}</h3>
        <p className="mt-2 opacity-75">{txt(props.subtitle)}</p>
        <div className="mt-5 space-y-3">
          {texts(props.fields).map((f, i) => (
            <div key={i} className="rounded-lg bg-neutral-200/70 px-3 py-2 text-sm text-neutral-500">
              {f}
            </div>
          ))}
          <button
            type="button"
            className="w-full rounded-full bg-neutral-900 py-2 text-sm font-semibold text-white"
          >
            {txt(props.submit)}
          </button>
        </div>
      </div>
    </Frame>
  );
}

function SocialProof({ props, style }: Part) {
  const items = list(props.items).map(rec);
  return (
    <Frame style={style} as="div">
      <h3 className="text-center text-sm font-semibold uppercase tracking-widest opacity-70">
        {txt(props.title)}
      </h3>
      <div className="mt-4 flex flex-wrap justify-center gap-6 text-neutral-500 italic">
        {texts(props.logos).map((l, i) => (
          <span key={i}>{l}</span>
        ))}
      </div>
      <div className="mt-6 grid gap-4 @3xl:grid-cols-3">
        {texts(props.stats).map((s, i) => (
          <div key={i} className={cx('p-4 text-center font-semibold', card(style))}>
            {s}
          </div>
        ))}
        {props.stats === undefined &&
          items.map((item, i) => (
            <div key={i} className={cx('p-4 text-center', card(style))}>
              <p className="font-semibold">{txt(item.name)}</p>
              <p className="mt-1 text-sm opacity-75">{txt(item.comment)}</p>
            </div>
          ))}
      </div>
    </Frame>
  );
}

const RENDERERS: Record<BlockType, (p: Part) => ReactNode> = {
  Header,
  Hero,
  CTA,
  Features,
  Gallery,
  Testimonials,
  ApartmentsGrid,
  Pricing,
  FAQ,
  Location,
  ContactForm,
  Footer,
  AvailabilityWidget,
  LeadsForm,
  SocialProof,
};

export interface RegistryEntry extends BlockMeta {
  /** Draws the block with the style given (the caller picks device or plain style). */
  render: (block: Pick<BuilderBlock, 'props' | 'style'>) => ReactNode;
}

export const blockRegistry = /* @__PURE__ */ Object.fromEntries(
  BLOCK_TYPES.map((type) => {
    const Draw = RENDERERS[type];
    const entry: RegistryEntry = {
      ...blockMeta[type],
      render: (block) => <Draw props={rec(block.props)} style={block.style ?? {}} />,
    };
    return [type, entry];
  }),
) as Record<BlockType, RegistryEntry>;
