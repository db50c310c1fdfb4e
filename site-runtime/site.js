// Renders the site that webspec.json (beside this file) describes. Texts are set as text only.
'use strict';

var RASTER_DATA = /^data:image\/(png|jpeg|gif|webp|avif);base64,[A-Za-z0-9+/=\s]+$/i;

/** An image address the page may load: http(s) or a raster data URL; else null. */
function safeImageUrl(value) {
  if (typeof value !== 'string' || value.trim() === '') return null;
  var v = value.trim();
  if (RASTER_DATA.test(v)) return v;
  try {
    var url = new URL(v, document.baseURI);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
  } catch {
    return null;
  }
}

function cssUrl(url) {
  return (
    'url("' +
    url.replace(/[\\"\n\r\f]/g, function (c) {
      return '\\' + c.charCodeAt(0).toString(16) + ' ';
    }) +
    '")'
  );
}

function textOf(value) {
  return value === undefined || value === null ? '' : String(value);
}

function el(tag, className, text) {
  var node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = textOf(text);
  return node;
}

function link(label, href) {
  var a = el('a', 'btn-primary', label);
  a.href = href;
  return a;
}

function applyTheme(theme) {
  var root = document.documentElement;
  if (!theme) return;
  if (theme.primary_color) root.style.setProperty('--primary-color', String(theme.primary_color));
  if (theme.font_family) {
    var family = String(theme.font_family).replace(/["\\]/g, '');
    root.style.setProperty('--font-family', '"' + family + '", sans-serif');
  }
}

function createSectionElement(section) {
  var type = textOf(section.type);
  var content = section.content && typeof section.content === 'object' ? section.content : {};
  var node = el('div', 'section ' + type + '-section');
  node.id = textOf(section.id);
  var box;
  if (type === 'hero') {
    var bg = safeImageUrl(content.bg_image);
    if (bg) node.style.setProperty('background-image', cssUrl(bg));
    node.appendChild(el('div', 'hero-overlay'));
    box = el('div', 'hero-content container');
    box.appendChild(el('h1', 'hero-title', content.title));
    box.appendChild(el('p', 'hero-subtitle', content.subtitle));
    if (content.cta_text) {
      var cta = link(content.cta_text, 'reservar.html');
      cta.style.marginTop = '1rem';
      box.appendChild(cta);
    }
    node.appendChild(box);
  } else if (type === 'properties') {
    box = el('div', 'container');
    box.appendChild(el('h2', '', content.title));
    var grid = el('div', 'properties-grid');
    grid.id = 'prop-grid-' + textOf(section.id);
    var card = el('div', 'property-card');
    card.appendChild(el('div', 'property-img'));
    var body = el('div', 'property-body');
    body.appendChild(el('h3', '', 'Apartamento Ejemplo'));
    body.appendChild(el('p', '', 'Desde 80€ / noche'));
    body.appendChild(link('Ver', 'reservar.html'));
    card.appendChild(body);
    grid.appendChild(card);
    box.appendChild(grid);
    node.appendChild(box);
  } else if (type === 'booking_cta') {
    box = el('div', 'container');
    box.appendChild(el('h2', '', content.title || 'Reserva al mejor precio'));
    box.appendChild(el('p', '', content.subtitle || 'Garantizado'));
    var benefits = el('div', 'booking-benefits');
    ['🔒 Pago Seguro', '📅 Cancelación Flexible', '💬 Atención Directa'].forEach(function (b) {
      benefits.appendChild(el('div', 'benefit-item', b));
    });
    box.appendChild(benefits);
    box.appendChild(link('Reservar Ahora', 'reservar.html'));
    var img = safeImageUrl(content.img_url);
    if (img) {
      box.appendChild(document.createElement('br'));
      var image = el('img', 'booking-cta-img');
      image.src = img;
      image.alt = '';
      box.appendChild(image);
    }
    node.appendChild(box);
  } else if (type === 'contact') {
    box = el('div', 'container');
    box.appendChild(el('h2', '', content.title || 'Contacto'));
    box.appendChild(el('p', '', textOf(content.email) + ' • ' + textOf(content.phone)));
    box.appendChild(el('p', '', content.address));
    node.appendChild(box);
  } else {
    box = el('div', 'container');
    box.appendChild(el('h2', '', content.title));
    box.appendChild(el('p', '', content.body));
    node.appendChild(box);
  }
  return node;
}

function showLoadError() {
  var block = el('div', 'load-error');
  block.style.padding = '2rem';
  block.style.textAlign = 'center';
  block.appendChild(el('h1', '', 'Error cargando el sitio'));
  block.appendChild(el('p', '', "Asegúrate de que 'webspec.json' existe en esta carpeta."));
  document.body.replaceChildren(block);
}

async function renderSite() {
  try {
    var res = await fetch('webspec.json', { cache: 'no-cache' });
    if (!res.ok) throw new Error('No se pudo cargar webspec.json');
    var spec = await res.json();
    if (!spec || !spec.seo || !spec.theme_config || !Array.isArray(spec.sections))
      throw new Error('webspec.json incompleto');
    document.title = textOf(spec.seo.title) || textOf(spec.name);
    applyTheme(spec.theme_config);
    var app = document.getElementById('app');
    if (!app) return;
    app.replaceChildren();
    spec.sections.forEach(function (section) {
      app.appendChild(createSectionElement(section || {}));
    });
  } catch (err) {
    console.error(err);
    showLoadError();
  }
}

document.addEventListener('DOMContentLoaded', renderSite);
