// @vitest-environment jsdom
// The Marketing page over a real store, driven as a user does.
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { notifyDataChanged, type SQLiteStore } from '../store';
import { openStore } from '../store/test-helpers';
import type { LandingRecord } from './landing';
import { Marketing, bindMarketing } from './Marketing';
import { connectMarketingSite, type MarketingPorts } from './ports';

const toasts = vi.hoisted(() => ({
  error: vi.fn(),
  success: vi.fn(),
  loading: vi.fn(() => 't'),
  dismiss: vi.fn(),
}));
vi.mock('sonner', () => ({ toast: toasts }));
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
vi.spyOn(console, 'log').mockImplementation(() => {});

const settle = async () => {
  for (let i = 0; i < 5; i++) await act(async () => new Promise((r) => setTimeout(r, 5)));
};
const cards = () => [...document.querySelectorAll<HTMLElement>('[data-campaign]')];
const card = (name: string) => document.querySelector<HTMLElement>(`[data-campaign="${name}"]`)!;
const selectIn = (el: HTMLElement, label: string) =>
  [...el.querySelectorAll('label')].find((l) => l.textContent?.startsWith(label))!.querySelector('select')!;
async function choose(select: HTMLSelectElement, value: string) {
  await act(async () => {
    select.value = value;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  });
  await settle();
}
async function click(el: Element) {
  await act(async () => el.dispatchEvent(new MouseEvent('click', { bubbles: true })));
  await settle();
}
const buttonIn = (el: ParentNode, text: string) =>
  [...el.querySelectorAll('button')].find((b) => b.textContent?.trim() === text)!;

let store: SQLiteStore;
let root: Root;
let ports: MarketingPorts;

function render(page = <Marketing ports={ports} />) {
  const host = document.createElement('div');
  document.body.replaceChildren(host);
  root = createRoot(host);
  act(() =>
    root.render(
      <MemoryRouter initialEntries={['/marketing']}>
        <Routes>
          <Route path="/marketing" element={page} />
          <Route path="/website-builder" element={<p data-at="builder" />} />
        </Routes>
      </MemoryRouter>,
    ),
  );
}

beforeEach(async () => {
  store = await openStore();
  ports = { getStore: () => store };
});
afterEach(() => {
  act(() => root.unmount());
  vi.clearAllMocks();
});

test('the defaults are shown until the first change stores that campaign alone', async () => {
  render();
  await settle();
  expect(cards().map((c) => c.dataset.campaign)).toEqual([
    'Felicitación de Cumpleaños',
    'Aniversario de Estancia',
    'San Valentín (14 Feb)',
  ]);
  expect(document.querySelector('[data-summary="Campañas Activas"]')!.textContent).toBe('1');
  await choose(selectIn(card('Aniversario de Estancia'), 'Nivel de Automatización'), 'manual');
  expect((await store.getCampaigns()).map((c) => [c.name, c.automation_level])).toEqual([
    ['Aniversario de Estancia', 'manual'],
  ]);
  expect(cards().map((c) => c.dataset.campaign)).toEqual(['Aniversario de Estancia']);
  expect(document.querySelector('[data-summary="Campañas Activas"]')!.textContent).toBe('0');
});

test('a chosen template is stored, "Seleccionar..." stores none, a deleted one shows as none', async () => {
  render();
  await settle();
  const [template] = await store.getMarketingEmailTemplates();
  await choose(selectIn(card('Felicitación de Cumpleaños'), 'Plantilla Visual'), template.id);
  expect((await store.getCampaigns())[0].email_template_id).toBe(template.id);
  await choose(selectIn(card('Felicitación de Cumpleaños'), 'Plantilla Visual'), '');
  expect((await store.getCampaigns())[0].email_template_id).toBeNull();
  await choose(selectIn(card('Felicitación de Cumpleaños'), 'Plantilla Visual'), template.id);
  await act(async () => store.deleteMarketingEmailTemplate(template.id));
  await settle();
  expect(selectIn(card('Felicitación de Cumpleaños'), 'Plantilla Visual').value).toBe('');
  expect((await store.getCampaigns())[0].email_template_id).toBe(template.id);
});

test('a failed template choice says so', async () => {
  render();
  await settle();
  vi.spyOn(store, 'saveCampaign').mockRejectedValueOnce(new Error('disco lleno'));
  vi.spyOn(console, 'error').mockImplementation(() => {});
  const [template] = await store.getMarketingEmailTemplates();
  await choose(selectIn(card('Felicitación de Cumpleaños'), 'Plantilla Visual'), template.id);
  expect(toasts.error).toHaveBeenCalledWith('No se pudo guardar el cambio: disco lleno');
});

test('a broken stored design opens completed, and nothing is written before saving', async () => {
  await store.saveMarketingEmailTemplate({
    id: 'broken',
    name: 'Rota',
    template_spec_json: '{"hero":{"title":"Sólo título"}}',
    created_at: Date.now() + 10,
    updated_at: 1,
  });
  render();
  await settle();
  await click(buttonIn(document, 'Plantillas'));
  const brokenCard = document.querySelector('[data-template-card="broken"]')!;
  expect(brokenCard.textContent).toContain('Rota');
  await click(brokenCard.querySelector('[aria-label="Editar"]')!);
  const preview = document.querySelector('[data-testid="email-preview-frame"]')!.textContent;
  expect(preview).toContain('Sólo título');
  expect(preview).toContain('Subtítulo del mensaje');
  await click(document.querySelector('[aria-label="Cerrar editor"]')!);
  expect((await store.getMarketingEmailTemplateById('broken'))!.template_spec_json).toBe(
    '{"hero":{"title":"Sólo título"}}',
  );
});

test('a landing page is stored and the builder opened; a refusal is shown', async () => {
  const saved: LandingRecord[] = [];
  // the site store as the app entry connects it
  connectMarketingSite({ saveWebsite: async (r: LandingRecord) => void saved.push(r) });
  const Bound = bindMarketing(ports);
  render(<Bound />);
  await settle();
  await click(buttonIn(card('San Valentín (14 Feb)'), 'Crear Landing Page'));
  expect(saved.map((r) => r.name)).toEqual(['Landing: San Valentín (14 Feb)']);
  expect(document.querySelector('[data-at="builder"]')).not.toBeNull();

  act(() => root.unmount());
  connectMarketingSite({});
  ports.saveWebsite = vi.fn(async () => {
    throw new Error('UNIQUE constraint failed: web_sites.subdomain');
  });
  render();
  await settle();
  await click(buttonIn(card('San Valentín (14 Feb)'), 'Crear Landing Page'));
  expect(ports.saveWebsite).toHaveBeenCalledTimes(2);
  expect(toasts.error).toHaveBeenCalledWith(
    'No se pudo crear la landing page: UNIQUE constraint failed: web_sites.subdomain',
  );
  expect(document.querySelector('[data-at="builder"]')).toBeNull();
});

test('every data-changed signal reloads, never two loads at once', async () => {
  render();
  await settle();
  let running = 0;
  let most = 0;
  const real = store.getCampaigns.bind(store);
  const spy = vi.spyOn(store, 'getCampaigns').mockImplementation(async () => {
    running++;
    most = Math.max(most, running);
    await new Promise((r) => setTimeout(r, 20));
    running--;
    return real();
  });
  act(() => {
    for (let i = 0; i < 5; i++) notifyDataChanged(i % 2 ? 'bookings' : 'all');
  });
  await act(async () => new Promise((r) => setTimeout(r, 200)));
  expect(most).toBe(1);
  expect(spy).toHaveBeenCalledTimes(2);
});

test('in automatic mode the launch waits for the tick, and cancelling clears it', async () => {
  await store.saveSettings({ ...(await store.getSettings()), marketing_send_mode: 'automatic' });
  render();
  await settle();
  const open = () => click(buttonIn(card('Felicitación de Cumpleaños'), 'Enviar Campaña'));
  const dialog = () => document.querySelector<HTMLElement>('[role="dialog"][aria-label="¿Estás seguro?"]')!;
  const tick = () => dialog().querySelector<HTMLInputElement>('input[type="checkbox"]')!;
  await open();
  expect(dialog().textContent).toContain('Se enviará a TODOS los destinatarios válidos.');
  expect(buttonIn(dialog(), 'Lanzar Campaña').disabled).toBe(true);
  await click(tick());
  expect(buttonIn(dialog(), 'Lanzar Campaña').disabled).toBe(false);
  await click(buttonIn(dialog(), 'Cancelar'));
  await open();
  expect(tick().checked).toBe(false);
  expect(buttonIn(dialog(), 'Lanzar Campaña').disabled).toBe(true);
});
