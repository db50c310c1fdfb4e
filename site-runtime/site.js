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

// The relative luminance of an sRGB colour given as 0–255 channels.
function luminance(rgb) {
  var lin = rgb.map(function (c) {
    c = c / 255;
    return c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
  });
  return 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
}

function hslToRgb(h, s, l) {
  var k = function (n) {
    return (n + h / 30) % 12;
  };
  var a = s * Math.min(l, 1 - l);
  return [0, 8, 4].map(function (n) {
    return 255 * (l - a * Math.max(-1, Math.min(k(n) - 3, 9 - k(n), 1)));
  });
}

function rgbToHsl(rgb) {
  var r = rgb[0] / 255;
  var g = rgb[1] / 255;
  var b = rgb[2] / 255;
  var max = Math.max(r, g, b);
  var min = Math.min(r, g, b);
  var l = (max + min) / 2;
  var d = max - min;
  if (d === 0) return [0, 0, l];
  var s = d / (1 - Math.abs(2 * l - 1));
  var h = max === r ? ((g - b) / d) % 6 : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
  return [(h * 60 + 360) % 360, s, l];
}

// The theme colour as white text and text on the pale sections need it: the same hue and
// saturation, darkened until it reads at 4.5:1 or more against either.
function strongShade(color) {
  var probe = document.createElement('span');
  probe.style.color = color;
  document.body.appendChild(probe);
  var parts = /^rgba?\((\d+), (\d+), (\d+)/.exec(getComputedStyle(probe).color);
  probe.remove();
  if (!parts) return 'color-mix(in srgb, ' + color + ' 60%, black)';
  var rgb = [Number(parts[1]), Number(parts[2]), Number(parts[3])];
  var hsl = rgbToHsl(rgb);
  // below this the colour reads at 4.5:1 on #eef2ff, the palest section behind it
  while (luminance(rgb) > 0.155 && hsl[2] > 0) {
    hsl[2] = Math.max(0, hsl[2] - 0.01);
    rgb = hslToRgb(hsl[0], hsl[1], hsl[2]);
  }
  return 'rgb(' + rgb.map(Math.round).join(', ') + ')';
}

function applyTheme(theme) {
  var root = document.documentElement;
  if (!theme) return;
  if (theme.primary_color) {
    root.style.setProperty('--primary-color', String(theme.primary_color));
    root.style.setProperty('--primary-strong', strongShade(String(theme.primary_color)));
  }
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
