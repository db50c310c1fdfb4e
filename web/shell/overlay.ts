/**
 * The boot page's last-resort error screen. The build inlines this function into
 * index.html as a classic script (see vite.config.ts), so it runs before any module and
 * must not refer to anything outside its own body. "Reset Local" forgets `resetKeys`: the
 * build passes the keys of the library's active project, read from the project room's
 * browser keys.
 *
 * Until the application has mounted (`window.__vn_app_mounted`), an uncaught error or
 * rejection replaces the page with the overlay. Afterwards the application reports stray
 * errors itself (logged and shown as a toast) and the overlay stays away.
 */
export function installFatalOverlay(win: Window, resetKeys: readonly string[]): void {
  const OVERLAY_ID = 'varnelo-fatal-error';
  const doc = win.document;
  type BootWindow = Window & {
    emergencyReset?: () => void;
    __vn_app_mounted?: boolean;
  };
  const w = win as BootWindow;

  const el = (tag: string, style: string, text?: string): HTMLElement => {
    const node = doc.createElement(tag);
    node.setAttribute('style', style);
    if (text !== undefined) node.textContent = text;
    return node;
  };

  const showFatalError = (title: string, message: string, stack?: string): void => {
    if (doc.getElementById(OVERLAY_ID) || !doc.body) return;
    const layer = el(
      'div',
      'position:fixed;inset:0;background:#F8FAFC;z-index:999999;display:flex;align-items:center;' +
        'justify-content:center;padding:24px;font-family:system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;' +
        'overflow:auto;box-sizing:border-box;',
    );
    layer.id = OVERLAY_ID;
    layer.setAttribute('role', 'alert');
    const card = el(
      'div',
      'background:#fff;padding:40px;border-radius:32px;max-width:600px;width:100%;border:1px solid #fee2e2;' +
        'box-shadow:0 20px 50px rgba(15,23,42,0.08);box-sizing:border-box;color:#0f172a;',
    );
    card.className = 'glass-morphism';
    card.style.background = '#fff';

    const tile = el(
      'div',
      'width:56px;height:56px;border-radius:16px;background:#fef2f2;display:flex;align-items:center;' +
        'justify-content:center;margin-bottom:20px;',
    );
    const svgNs = 'http://www.w3.org/2000/svg';
    const shield = doc.createElementNS(svgNs, 'svg');
    shield.setAttribute('width', '28');
    shield.setAttribute('height', '28');
    shield.setAttribute('viewBox', '0 0 24 24');
    shield.setAttribute('fill', 'none');
    shield.setAttribute('stroke', '#dc2626');
    shield.setAttribute('stroke-width', '2');
    shield.setAttribute('stroke-linecap', 'round');
    shield.setAttribute('stroke-linejoin', 'round');
    const path = doc.createElementNS(svgNs, 'path');
    path.setAttribute('d', 'M12 22s8-4 8-10V5l-8-3-8 3v7c0 6 8 10 8 10zM12 8v4M12 16h.01');
    shield.appendChild(path);
    tile.appendChild(shield);
    card.appendChild(tile);

    card.appendChild(el('h1', 'font-size:22px;font-weight:800;margin:0 0 8px;', title));
    card.appendChild(
      el(
        'p',
        'font-size:14px;color:#475569;margin:0 0 20px;line-height:1.5;',
        'Ha ocurrido un error crítico que impide iniciar la aplicación en este navegador.',
      ),
    );

    const details = el('div', 'background:#f1f5f9;border-radius:16px;padding:16px;margin-bottom:24px;');
    details.appendChild(
      el(
        'div',
        'font-size:11px;font-weight:700;text-transform:uppercase;letter-spacing:.05em;color:#64748b;margin-bottom:8px;',
        'Detalles técnicos',
      ),
    );
    details.appendChild(
      el('div', 'font-weight:700;font-size:13px;margin-bottom:8px;word-break:break-word;', message),
    );
    details.appendChild(
      el(
        'pre',
        'font-size:11px;max-height:150px;overflow:auto;white-space:pre-wrap;word-break:break-word;margin:0 0 8px;' +
          'font-family:ui-monospace,SFMono-Regular,Menlo,monospace;color:#334155;',
        stack || 'No stack trace available',
      ),
    );
    details.appendChild(
      el(
        'div',
        'font-size:10px;color:#94a3b8;word-break:break-all;',
        'UA: ' + (win.navigator?.userAgent ?? ''),
      ),
    );
    card.appendChild(details);

    const buttons = el('div', 'display:grid;grid-template-columns:1fr 1fr;gap:12px;');
    const reload = el(
      'button',
      'padding:12px;border-radius:14px;border:0;background:#4f46e5;color:#fff;font-weight:700;cursor:pointer;',
      'Recargar',
    );
    reload.setAttribute('type', 'button');
    reload.addEventListener('click', () => win.location.reload());
    const reset = el(
      'button',
      'padding:12px;border-radius:14px;border:1px solid #e2e8f0;background:#fff;color:#0f172a;font-weight:700;cursor:pointer;',
      'Reset Local',
    );
    reset.setAttribute('type', 'button');
    reset.addEventListener('click', () => w.emergencyReset?.());
    buttons.appendChild(reload);
    buttons.appendChild(reset);
    card.appendChild(buttons);

    layer.appendChild(card);
    doc.body.appendChild(layer);
  };

  const describe = (value: unknown): { message: string; stack?: string } => {
    if (value && typeof value === 'object') {
      const v = value as { message?: unknown; stack?: unknown };
      const message = typeof v.message === 'string' && v.message ? v.message : '';
      const stack = typeof v.stack === 'string' && v.stack ? v.stack : undefined;
      return { message, stack };
    }
    return { message: '' };
  };

  w.emergencyReset = () => {
    const ok = win.confirm(
      '¿Deseas limpiar la sesión local? Esto no borrará tus datos permanentes, solo el ID del proyecto activo.',
    );
    if (!ok) return;
    try {
      for (const key of resetKeys) win.localStorage.removeItem(key);
    } catch {
      // storage refused: the reload still helps
    }
    win.location.reload();
  };

  win.onerror = (message, _source, _line, _column, error) => {
    if (w.__vn_app_mounted) return false;
    const detail = describe(error);
    showFatalError('Error de Carga', detail.message || String(message ?? ''), detail.stack);
    return false;
  };

  win.onunhandledrejection = (event: PromiseRejectionEvent) => {
    if (w.__vn_app_mounted) return;
    const detail = describe(event.reason);
    showFatalError('Error asíncrono', detail.message || 'Promesa rechazada', detail.stack);
  };

  console.log('[Bootstrap] Error Monitor Active');
}
