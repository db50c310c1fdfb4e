// @vitest-environment jsdom
// The cleaning page and its checklist over a real store; the dialogs answered by the test.
import { act } from 'react';
import { toast } from 'sonner';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { formatUserDate, formatUserDateTime, type SQLiteStore } from '../store';
import { CleaningPage } from './CleaningPage';
import { localDateIso } from './dates';
import {
  buttonOf,
  click,
  dialogs,
  field,
  fill,
  hasButton,
  press,
  settle,
  storeWithHomes,
  pagePerTest,
} from './dom.test-support';
import { DEFAULT_CHECKLIST, URGENT_NOTE, type CleaningTask } from './records';

const alert = vi.fn();
const confirm = vi.fn(() => true);
vi.stubGlobal('alert', alert);
vi.stubGlobal('confirm', confirm);

beforeAll(() => {
  process.env.TZ = 'Europe/Madrid';
});

const page = pagePerTest(() => confirm.mockImplementation(() => true));

async function show(store: SQLiteStore) {
  await act(async () => page.root.render(<CleaningPage store={store} />));
  await vi.waitFor(() => expect(page.host.textContent).not.toContain('Cargando tareas...'));
}

const cards = () => [...page.host.querySelectorAll<HTMLElement>('[data-testid="cleaning-card"]')];
const cardNames = () => cards().map((c) => c.querySelector('h2')!.textContent);
const edge = (card: HTMLElement) => /border-l-(green|red|blue)-500/.exec(card.className)?.[1];
const checkbox = (item: string) => field(page.host, item);
const ticked = () =>
  [...page.host.querySelectorAll<HTMLInputElement>('input[type="checkbox"]')]
    .filter((c) => c.checked)
    .map((c) => c.closest('label')!.textContent);

const task = (id: string, extra: Partial<CleaningTask> = {}): CleaningTask => ({
  id,
  apartment_id: 'a1',
  due_date: localDateIso(),
  status: 'PENDING',
  created_at: 1,
  updated_at: 1,
  ...extra,
});

const row = async (store: SQLiteStore, id: string) => (await store.getCleaningTaskById(id))!;

describe('cleaning page', () => {
  it('just after midnight in Madrid, "Hoy" is the local day and shows its departures', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-14T23:30:00Z')); // 00:30 on the 15th in Madrid
    const store = await storeWithHomes();
    await store.executeWithParams(
      "INSERT INTO bookings (id, apartment_id, check_in, check_out, status) VALUES ('b1', 'a1', '2026-03-10', '2026-03-15', 'confirmed'), ('b2', 'a2', '2026-03-10', '2026-03-14', 'confirmed')",
    );
    await show(store);
    expect(cardNames()).toEqual(['Ático']);
    expect(cards()[0]!.textContent).toContain('Salida: 15/03/2026');
    expect(await store.query('SELECT apartment_id, due_date FROM cleaning_tasks')).toEqual([
      { apartment_id: 'a1', due_date: '2026-03-15' },
    ]);
  });

  it('colours the cards, names unknown apartments, and "Histórico" lists every task', async () => {
    const store = await storeWithHomes();
    for (const t of [
      task('urgent', { notes: URGENT_NOTE }),
      task('plain', { apartment_id: 'a2', notes: 'Dejar toallas' }),
      task('done', { apartment_id: 'a3', notes: URGENT_NOTE, status: 'DONE', signature_name: 'Ana' }),
      task('lost', { apartment_id: 'gone' }),
      task('old', { due_date: '2019-05-01' }),
      task('far', { due_date: '2031-01-01' }),
    ])
      await store.saveCleaningTask(t);
    await show(store);
    // done first (status text order), then the pending ones
    const shown = cards().map((c) => [c.querySelector('h2')!.textContent, edge(c)]);
    expect(shown[0]).toEqual(['Estudio', 'green']);
    expect(shown.slice(1).sort()).toEqual([
      ['Apartamento...', 'blue'],
      ['Bajo', 'blue'],
      ['Ático', 'red'],
    ]);
    expect(cards()[0]!.textContent).toContain('HECHO');
    expect(cards().filter((c) => c.textContent!.includes('HECHO'))).toHaveLength(1);
    expect(cards().find((c) => c.textContent!.includes('Bajo'))!.textContent).toContain('Dejar toallas');
    expect(cards()[0]!.querySelector('h2')!.getAttribute('title')).toBe('Estudio');

    await press(page.host, 'Histórico');
    await vi.waitFor(() => expect(cards()).toHaveLength(6));
    expect(cards()[0]!.textContent).toContain('01/05/2019');
    expect(cards()[5]!.textContent).toContain('01/01/2031');
    expect(buttonOf(page.host, 'Histórico').className).toContain('bg-indigo-600');

    await press(page.host, 'Próximos 7 días');
    await vi.waitFor(() => expect(cards()).toHaveLength(4));
  });

  it('loads close together (mount, filter clicks) make one task per apartment', async () => {
    const store = await storeWithHomes();
    await store.executeWithParams(
      "INSERT INTO bookings (id, apartment_id, check_in, check_out, status) VALUES ('b1', 'a1', '2020-01-01', ?, 'confirmed')",
      [localDateIso()],
    );
    await act(async () => page.root.render(<CleaningPage store={store} />));
    await act(async () => buttonOf(page.host, 'Próximos 7 días').click());
    await act(async () => buttonOf(page.host, 'Hoy').click());
    await vi.waitFor(() => expect(cardNames()).toEqual(['Ático']));
    await settle();
    expect((await store.query('SELECT COUNT(*) AS n FROM cleaning_tasks'))[0]!.n).toBe(1);
  });

  it('shows the empty state', async () => {
    await show(await storeWithHomes());
    expect(page.host.textContent).toContain('No hay tareas pendientes en este rango.');
    expect(page.host.textContent).toContain('Las tareas se generan automáticamente al finalizar reservas.');
  });
});

describe('cleaning checklist', () => {
  it('reopens a task in progress with its ticks; items no longer in the template are ignored', async () => {
    const store = await storeWithHomes();
    await store.saveCleaningTemplate({
      id: 'tpl',
      property_id: 'p2',
      title: 'Estándar',
      items_json: JSON.stringify(['Baño', 'Cocina', 'Terraza']),
      created_at: 1,
    });
    await store.saveCleaningTask(task('t1', { checklist_state_json: '{"Baño":true,"Salón":true}' }));
    await show(store);
    await click(cards()[0]!);
    expect(dialogs(page.host)).toEqual([`Limpieza: ${formatUserDate(new Date())}`]);
    expect([...page.host.querySelectorAll('li label')].map((l) => l.textContent)).toEqual([
      'Baño',
      'Cocina',
      'Terraza',
    ]);
    expect(ticked()).toEqual(['Baño']);
    expect(page.host.textContent).toContain('PENDIENTE');

    await click(checkbox('Cocina'));
    await fill(field(page.host, 'Notas / Incidencias'), 'Falta jabón');
    await fill(field(page.host, 'Firma (Tu nombre)'), 'Ana');
    await press(page.host, 'Guardar Progreso');
    await vi.waitFor(() => expect(dialogs(page.host)).toEqual([]));
    const saved = await row(store, 't1');
    expect(saved).toMatchObject({ status: 'IN_PROGRESS', notes: 'Falta jabón', signature_name: null });
    expect(JSON.parse(saved.checklist_state_json!)).toEqual({ Baño: true, Salón: true, Cocina: true });

    await click(cards()[0]!);
    expect(ticked()).toEqual(['Baño', 'Cocina']);
    expect(page.host.textContent).toContain('EN PROGRESO');
    expect(field<HTMLTextAreaElement>(page.host, 'Notas / Incidencias').value).toBe('Falta jabón');
  });

  it.each([
    ['no template', null],
    ['a template that is not JSON', 'Baño, Cocina'],
    ['a template of numbers', '[1, 2]'],
    ['a template that is an object', '{"Baño": true}'],
  ])('%s gives the three default items', async (_case, items) => {
    const store = await storeWithHomes();
    if (items !== null)
      await store.saveCleaningTemplate({
        id: 'x',
        property_id: 'p1',
        title: 'x',
        items_json: items,
        created_at: 1,
      });
    await store.saveCleaningTask(task('t1', { checklist_state_json: 'no es JSON' }));
    await show(store);
    await click(cards()[0]!);
    expect([...page.host.querySelectorAll('li label')].map((l) => l.textContent)).toEqual([
      ...DEFAULT_CHECKLIST,
    ]);
    expect(ticked()).toEqual([]);
  });

  it('signing off: spaces are no signature; unticked items ask first and a refusal saves nothing', async () => {
    const store = await storeWithHomes();
    await store.saveCleaningTask(task('t1'));
    await show(store);
    await click(cards()[0]!);
    await click(checkbox('Limpieza general'));

    await fill(field(page.host, 'Firma (Tu nombre)'), '   ');
    await press(page.host, 'Marcar Preparado');
    expect(alert).toHaveBeenCalledWith('Por favor, firma con tu nombre.');
    expect(confirm).not.toHaveBeenCalled();

    await fill(field(page.host, 'Firma (Tu nombre)'), ' Ana Ruiz');
    confirm.mockImplementation(() => false);
    await press(page.host, 'Marcar Preparado');
    expect(confirm).toHaveBeenCalledWith(
      'No has marcado todos los items. ¿Marcar como completado igualmente?',
    );
    expect(await row(store, 't1')).toMatchObject({ status: 'PENDING', checklist_state_json: null });
    expect(dialogs(page.host)).toHaveLength(1);

    confirm.mockImplementation(() => true);
    const before = Date.now();
    await press(page.host, 'Marcar Preparado');
    await vi.waitFor(() => expect(dialogs(page.host)).toEqual([]));
    const done = await row(store, 't1');
    expect(done).toMatchObject({ status: 'DONE', signature_name: ' Ana Ruiz' });
    expect(done.completed_at).toBeGreaterThanOrEqual(before);
    expect(JSON.parse(done.checklist_state_json!)).toEqual({ 'Limpieza general': true });
    await vi.waitFor(() => expect(edge(cards()[0]!)).toBe('green'));
  });

  it('all items ticked: signing off asks nothing', async () => {
    const store = await storeWithHomes();
    await store.saveCleaningTask(
      task('t1', {
        checklist_state_json: JSON.stringify(Object.fromEntries(DEFAULT_CHECKLIST.map((i) => [i, true]))),
      }),
    );
    await show(store);
    await click(cards()[0]!);
    await fill(field(page.host, 'Firma (Tu nombre)'), 'Ana');
    await press(page.host, 'Marcar Preparado');
    await vi.waitFor(() => expect(dialogs(page.host)).toEqual([]));
    expect(confirm).not.toHaveBeenCalled();
    expect((await row(store, 't1')).status).toBe('DONE');
  });

  it('a done task opens read-only, signed', async () => {
    const store = await storeWithHomes();
    const at = new Date(2026, 2, 15, 11, 5).getTime();
    await store.saveCleaningTask(
      task('t1', { status: 'DONE', completed_at: at, signature_name: 'Lucía', notes: 'Todo bien' }),
    );
    await show(store);
    await click(cards()[0]!);
    const boxes = [...page.host.querySelectorAll<HTMLInputElement>('input[type="checkbox"]')];
    expect(boxes.length).toBe(3);
    expect(boxes.every((b) => b.disabled)).toBe(true);
    expect(field<HTMLTextAreaElement>(page.host, 'Notas / Incidencias').disabled).toBe(true);
    expect(page.host.textContent).toContain(`COMPLETADO el ${formatUserDateTime(at)}`);
    expect(page.host.querySelector('[role="dialog"] strong')!.textContent).toBe('Lucía');
    expect(page.host.textContent).toContain('Firmado por: Lucía');
    expect(page.host.querySelector('input[type="text"]')).toBeNull();
    expect(['Guardar Progreso', 'Marcar Preparado'].some((b) => hasButton(page.host, b))).toBe(false);
    await press(page.host, 'Cerrar');
    expect(dialogs(page.host)).toEqual([]);
  });

  it('reporting an issue: cancelling keeps the unsaved ticks; saving closes both and alerts', async () => {
    const store = await storeWithHomes();
    await store.saveCleaningTask(task('t1', { apartment_id: 'a3' }));
    await show(store);
    await click(cards()[0]!);
    await click(checkbox('Reponer amenities'));
    await press(page.host, '🚨 Reportar Incidencia');
    const checklist = `Limpieza: ${formatUserDate(new Date())}`;
    expect(dialogs(page.host)).toEqual([checklist, 'Nueva Incidencia']);
    expect(field<HTMLInputElement>(page.host, 'Título').value).toBe(
      `Incidencia en limpieza (${localDateIso()})`,
    );
    expect(field<HTMLSelectElement>(page.host, 'Propiedad').value).toBe('p2');
    expect(field<HTMLSelectElement>(page.host, 'Apartamento').value).toBe('a3');
    expect(page.host.textContent).toContain('Abierta (Automático)');

    await press(page.host, 'Cancelar');
    expect(dialogs(page.host)).toEqual([checklist]);
    expect(ticked()).toEqual(['Reponer amenities']);

    await press(page.host, '🚨 Reportar Incidencia');
    await fill(field(page.host, 'Descripción Detallada'), 'Persiana rota');
    await press(page.host, 'Crear Incidencia');
    await vi.waitFor(() => expect(dialogs(page.host)).toEqual([]));
    expect(alert).toHaveBeenCalledWith('¡Incidencia reportada correctamente!');
    const issues = await store.getMaintenanceIssues();
    expect(issues).toHaveLength(1);
    expect(issues[0]).toMatchObject({
      apartment_id: 'a3',
      title: `Incidencia en limpieza (${localDateIso()})`,
      description: 'Persiana rota',
      priority: 'MEDIUM',
      status: 'OPEN',
      created_by: 'Limpieza',
      resolved_at: null,
    });
    expect((await row(store, 't1')).status).toBe('PENDING');
  });

  it('a failed save shows the toast and keeps each dialog as it was', async () => {
    const store = await storeWithHomes();
    await store.saveCleaningTask(task('t1'));
    await show(store);
    vi.spyOn(store, 'saveCleaningTask').mockRejectedValue(new Error('disco lleno'));
    vi.spyOn(store, 'saveMaintenanceIssue').mockRejectedValue(new Error('base cerrada'));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const failed = vi.spyOn(toast, 'error');
    await click(cards()[0]!);
    await click(checkbox('Limpieza general'));
    await fill(field(page.host, 'Notas / Incidencias'), 'Mancha en sofá');
    await fill(field(page.host, 'Firma (Tu nombre)'), 'Ana');
    for (const action of ['Guardar Progreso', 'Marcar Preparado']) {
      failed.mockClear();
      await press(page.host, action);
      await vi.waitFor(() => expect(failed).toHaveBeenCalledWith('No se pudo guardar: disco lleno'));
      expect(dialogs(page.host)).toHaveLength(1);
      expect(ticked()).toEqual(['Limpieza general']);
      expect(field<HTMLTextAreaElement>(page.host, 'Notas / Incidencias').value).toBe('Mancha en sofá');
      expect(buttonOf(page.host, action).disabled).toBe(false);
    }

    await press(page.host, '🚨 Reportar Incidencia');
    await fill(field(page.host, 'Asignado a'), 'Pepe');
    await press(page.host, 'Crear Incidencia');
    await vi.waitFor(() => expect(failed).toHaveBeenCalledWith('No se pudo guardar: base cerrada'));
    expect(dialogs(page.host)).toHaveLength(2);
    expect(field<HTMLInputElement>(page.host, 'Asignado a').value).toBe('Pepe');
    expect(alert).not.toHaveBeenCalled();
    expect((await row(store, 't1')).status).toBe('PENDING');
  });
});
