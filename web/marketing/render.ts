import { MARKETING_FALLBACK_CONTACT, type EmailTemplateSpec } from './template-spec';

/** The settings fields a sent e-mail reads. */
export interface RenderSettings {
  business_name?: unknown;
  contact_email?: unknown;
  [field: string]: unknown;
}

const ENTITIES: Record<string, string> = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  "'": '&#39;',
};

/** Text made safe for element content and quoted attributes. */
export function escapeHtml(text: unknown): string {
  return String(text ?? '').replace(/[&<>"']/g, (c) => ENTITIES[c]);
}

const LINK_SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:']);

/** The address itself when it is an absolute http(s), mailto or tel link, else "#". */
export function safeLinkTarget(url: unknown): string {
  if (typeof url !== 'string') return '#';
  try {
    return LINK_SCHEMES.has(new URL(url).protocol) ? url : '#';
  } catch {
    return '#';
  }
}

const SECTIONS = ['header', 'hero', 'body', 'offer', 'cta', 'footer'] as const;

const present = (v: unknown): v is string => typeof v === 'string' && v !== '';

/** The HTML document of one e-mail, with inline styles. Throws on a spec missing a section. */
export function renderEmailHtml(
  spec: EmailTemplateSpec,
  settings: RenderSettings,
  recipientName: string,
): string {
  for (const section of SECTIONS) {
    const value = (spec as unknown as Record<string, unknown>)?.[section];
    if (typeof value !== 'object' || value === null)
      throw new Error(`La plantilla no tiene la sección ${section}`);
  }
  const { header, hero, body, offer, cta, footer } = spec;
  const business = escapeHtml(
    present(header.business_name)
      ? header.business_name
      : present(settings.business_name)
        ? settings.business_name
        : 'Varnelo',
  );
  if (typeof body.text !== 'string') throw new Error('El cuerpo de la plantilla no tiene texto');
  if (!Array.isArray(footer.social_links)) throw new Error('El pie de la plantilla no tiene redes sociales');
  const text = escapeHtml(body.text)
    .split('{{nombre}}')
    .join(escapeHtml(recipientName))
    .split('\n')
    .join('<br/>');
  const contact = escapeHtml(
    present(settings.contact_email) ? settings.contact_email : MARKETING_FALLBACK_CONTACT,
  );

  const out: string[] = [];
  out.push('<!DOCTYPE html>');
  out.push('<html>');
  out.push('<head>');
  out.push('<meta charset="utf-8">');
  out.push('<meta name="viewport" content="width=device-width, initial-scale=1">');
  out.push('</head>');
  out.push('<body style="margin: 0; padding: 20px; background-color: #f1f5f9;">');
  out.push(
    '<div style="max-width: 600px; margin: 0 auto; font-family: sans-serif; background-color: #ffffff; border: 1px solid #e2e8f0;">',
  );
  out.push('<!-- HEADER -->');
  out.push(
    '<div style="background-color: #f8fafc; padding: 20px; text-align: center; border-bottom: 1px solid #e2e8f0;">',
  );
  out.push(`<h1 style="margin: 0; color: #0f172a; font-size: 20px;">${business}</h1>`);
  out.push('</div>');
  out.push('<!-- HERO -->');
  out.push('<div style="padding: 0; background-color: #eef2ff; text-align: center;">');
  if (present(hero.image_media_id)) {
    out.push(
      '<div style="background-color: #cbd5e1; height: 200px; display: flex; align-items: center; justify-content: center; color: #64748b;">' +
        `(Imagen: ${escapeHtml(hero.image_media_id)})</div>`,
    );
  }
  out.push('<div style="padding: 30px 20px;">');
  out.push(`<h2 style="margin: 0 0 10px 0; color: #1e293b; font-size: 24px;">${escapeHtml(hero.title)}</h2>`);
  out.push(`<p style="margin: 0; color: #64748b; font-size: 18px;">${escapeHtml(hero.subtitle)}</p>`);
  out.push('</div>');
  out.push('</div>');
  out.push('<!-- BODY -->');
  out.push(
    `<div style="padding: 30px 20px; color: #334155; line-height: 1.6; font-size: 16px;">${text}</div>`,
  );
  out.push('<!-- OFFER -->');
  if (offer.enabled) {
    out.push(
      '<div style="background-color: #fff1f2; border: 1px dashed #f43f5e; padding: 20px; margin: 20px; text-align: center; border-radius: 8px;">',
    );
    out.push(
      '<div style="color: #be123c; font-weight: bold; font-size: 14px; text-transform: uppercase; margin-bottom: 5px;">' +
        `${escapeHtml(offer.badge_text)}</div>`,
    );
    out.push(`<div style="color: #881337; font-size: 18px;">${escapeHtml(offer.detail_text)}</div>`);
    out.push('</div>');
  }
  out.push('<!-- CTA -->');
  if (cta.enabled) {
    out.push('<div style="text-align: center; padding: 20px;">');
    out.push(
      `<a href="${escapeHtml(safeLinkTarget(cta.url))}" style="display: inline-block; background-color: #4f46e5; color: white; padding: 12px 24px; text-decoration: none; border-radius: 6px; font-weight: bold;">` +
        `${escapeHtml(cta.button_text)}</a>`,
    );
    out.push('</div>');
  }
  out.push('<!-- FOOTER -->');
  out.push(
    '<div style="background-color: #0f172a; color: #94a3b8; padding: 30px 20px; text-align: center; font-size: 12px;">',
  );
  out.push(`<p style="margin: 0 0 10px 0;">${business}</p>`);
  out.push(`<p style="margin: 0 0 10px 0;">${escapeHtml(footer.phone)} | ${contact}</p>`);
  if (footer.social_links.length > 0) {
    out.push(
      `<p style="margin: 0 0 20px 0;">Síguenos en: ${footer.social_links.map(escapeHtml).join(' · ')}</p>`,
    );
  }
  if (footer.unsubscription_notice === true) {
    out.push(
      '<div style="border-top: 1px solid #334155; margin-top: 20px; padding-top: 20px; color: #64748b;">',
    );
    out.push('<p>Recibes este email porque te has alojado con nosotros.</p>');
    out.push(
      '<p>Si deseas dejar de recibir estas comunicaciones, <a href="#" style="color: #94a3b8; text-decoration: underline;">haz clic aquí</a>.</p>',
    );
    out.push('</div>');
  }
  out.push('<p style="margin-top: 20px; font-size: 10px; opacity: 0.5;">Enviado con Varnelo</p>');
  out.push('</div>');
  out.push('</div>');
  out.push('</body>');
  out.push('</html>');
  return out.join('\n');
}
