// @vitest-environment jsdom
// The maintenance page and the issue form over a real store; the dialogs answered by the test.
import { act } from 'react';
import { toast } from 'sonner';
import { describe, expect, it, vi } from 'vitest';
import { formatLocaleDate, type SQLiteStore } from '../store';
import { openStore } from '../store/test-helpers';
import {
  buttonOf,
  click,
  dialogs,
  field,
  fill,
  press,
  storeWithHomes,
  pagePerTest,
} from './dom.test-support';
import { MaintenanceIssueModal } from './MaintenanceIssueModal';
import { MaintenancePage } from './MaintenancePage';
import type { MaintenanceIssue } from './records';

const alert = vi.fn();
vi.stubGlobal('alert', alert);

const page = pagePerTest();

async function show(store: SQLiteStore) {
  await act(async () => page.root.render(<MaintenancePage store={store} />));
  await vi.waitFor(() => expect(page.host.querySelector('[role="status"]')).toBeNull());
}

const rows = () => [...page.host.querySelectorAll<HTMLElement>('[data-testid="issue-row"]')];
const titles = () => rows().map((r) => r.querySelector('.font-bold.text-slate-900')!.textContent);
const tab = async (label: string) => {
  await press(page.host, label);
  await vi.waitFor(() => expect(page.host.querySelector('[role="status"]')).toBeNull());
};

const stored = (id: string, extra: Partial<MaintenanceIssue> = {}): MaintenanceIssue => ({
  id,
  apartment_id: 'a1',
  title: id,
  description: '',
  priority: 'MEDIUM',
  status: 'OPEN',
  created_at: new Date(2026, 2, 1, 10).getTime(),
  created_by: 'Administrador',
  ...extra,
});

const saved = async (store: SQLiteStore, id: string) => (await store.getMaintenanceIssueById(id))!;

describe('issue form', () => {
  it('checks title, apartment and signature in that order before it saves', async () => {
    const store = await storeWithHomes();
    const onSave = vi.fn();
    const issue = stored('i1', {
      apartment_id: '',
      title: '',
      resolution_notes: 'antes',
      signature_name: '',
    });
    await act(async () =>
      page.root.render(
        <MaintenanceIssueModal
          issue={issue}
          onSave={onSave}
          onClose={() => {}}
          allProperties={await store.getProperties()}
          allApartments={await store.getAllApartments()}
        />,
      ),
    );
    const attempt = async () => {
      alert.mockClear();
      await press(page.host, 'Guardar Cambios');
      return alert.mock.calls.map((c) => c[0]);
    };
    await fill(field(page.host, 'Estado'), 'RESOLVED');
    await fill(field(page.host, 'Título'), '   ');
    expect(await attempt()).toEqual(['El título es obligatorio']);
    await fill(field(page.host, 'Título'), 'Grifo');
    expect(await attempt()).toEqual(['Debes seleccionar un apartamento para la incidencia']);
    await fill(field(page.host, 'Propiedad'), 'p1');
    await fill(field(page.host, 'Apartamento'), 'a2');
    await fill(field(page.host, 'Firma (Obligatoria)'), '  ');
    expect(await attempt()).toEqual(['Para resolver la incidencia, debes firmar con tu nombre.']);
    expect(onSave).not.toHaveBeenCalled();

    await fill(field(page.host, 'Firma (Obligatoria)'), 'Pedro');
    await fill(field(page.host, 'Notas de Resolución'), 'Cambiado el cartucho');
    expect(await attempt()).toEqual([]);
    expect(onSave).toHaveBeenCalledTimes(1);
    const sent = onSave.mock.calls[0]![0] as MaintenanceIssue;
    expect(sent).toMatchObject({
      id: 'i1',
      title: 'Grifo',
      apartment_id: 'a2',
      status: 'RESOLVED',
      resolution_notes: 'Cambiado el cartucho',
      signature_name: 'Pedro',
      created_at: issue.created_at,
      created_by: 'Administrador',
    });
    expect(sent.resolved_at).toBe(sent.updated_at);
  });

  it('a stored resolved issue keeps what it recorded; status and place stay open', async () => {
    const store = await storeWithHomes();
    const issue = stored('i1', {
      status: 'RESOLVED',
      resolved_at: 5,
      resolution_notes: 'Hecho',
      signature_name: 'Pedro',
      assigned_to: 'Pedro',
    });
    await act(async () =>
      page.root.render(
        <MaintenanceIssueModal
          issue={issue}
          onSave={() => {}}
          onClose={() => {}}
          allProperties={await store.getProperties()}
          allApartments={await store.getAllApartments()}
        />,
      ),
    );
    const locked = (name: string) => {
      const el = field<HTMLInputElement | HTMLSelectElement>(page.host, name);
      return el instanceof HTMLSelectElement ? el.disabled : el.readOnly;
    };
    expect(
      [
        'Título',
        'Prioridad',
        'Descripción Detallada',
        'Asignado a',
        'Notas de Resolución',
        'Firma (Obligatoria)',
      ].map(locked),
    ).toEqual([true, true, true, true, true, true]);
    expect(['Propiedad', 'Apartamento', 'Estado'].map(locked)).toEqual([false, false, false]);
  });

  it('an issue resolved without a stored signature can still be signed', async () => {
    await act(async () =>
      page.root.render(
        <MaintenanceIssueModal
          issue={stored('i1', { status: 'RESOLVED', resolution_notes: 'x' })}
          onSave={() => {}}
          onClose={() => {}}
        />,
      ),
    );
    expect(field(page.host, 'Firma (Obligatoria)').readOnly).toBe(false);
    expect(field(page.host, 'Notas de Resolución').readOnly).toBe(true);
  });
});

describe('maintenance page', () => {
  it('creates an issue for the first apartment; a property change empties the apartment', async () => {
    const store = await storeWithHomes();
    await show(store);
    expect(page.host.textContent).toContain('No hay incidencias en esta vista.');
    await press(page.host, '+ Nueva Incidencia');
    expect(dialogs(page.host)).toEqual(['Nueva Incidencia']);
    expect([
      field<HTMLSelectElement>(page.host, 'Propiedad').value,
      field<HTMLSelectElement>(page.host, 'Apartamento').value,
    ]).toEqual(['p1', 'a1']);
    await fill(field(page.host, 'Título'), 'Bombilla fundida');
    await fill(field(page.host, 'Propiedad'), 'p2');
    expect(field<HTMLSelectElement>(page.host, 'Apartamento').value).toBe('');
    expect([...field<HTMLSelectElement>(page.host, 'Apartamento').options].map((o) => o.text)).toEqual([
      'Seleccionar Apartamento...',
      'Estudio',
    ]);
    await press(page.host, 'Crear Incidencia');
    expect(alert).toHaveBeenCalledWith('Debes seleccionar un apartamento para la incidencia');
    expect(await store.getMaintenanceIssues()).toEqual([]);

    await fill(field(page.host, 'Apartamento'), 'a3');
    await fill(field(page.host, 'Prioridad'), 'CRITICAL');
    await fill(field(page.host, 'Asignado a'), 'Luis');
    // a double click: both saves land on one issue
    await act(async () => {
      buttonOf(page.host, 'Crear Incidencia').click();
      buttonOf(page.host, 'Crear Incidencia').click();
    });
    await vi.waitFor(() => expect(rows()).toHaveLength(1));
    expect(dialogs(page.host)).toEqual([]);
    const [issue] = await store.getMaintenanceIssues();
    expect(issue).toMatchObject({
      apartment_id: 'a3',
      title: 'Bombilla fundida',
      priority: 'CRITICAL',
      status: 'OPEN',
      created_by: 'Administrador',
      assigned_to: 'Luis',
      resolved_at: null,
    });
    const text = rows()[0]!.textContent!;
    expect(text).toContain('CRITICAL');
    expect(text).toContain('Casa Roja / Estudio');
    expect(text).toContain(`• ${formatLocaleDate(issue!.created_at)}`);
    expect(text).toContain('• Técnico: Luis');
    expect(text).toContain('OPEN');
    expect(rows()[0]!.className).toContain('border-l-red-500');
  });

  it('with no apartments a new issue cannot be saved', async () => {
    const store = await openStore();
    await show(store);
    await press(page.host, '+ Nueva Incidencia');
    const apartment = field<HTMLSelectElement>(page.host, 'Apartamento');
    expect([apartment.disabled, apartment.options.length, apartment.options[0]!.text]).toEqual([
      true,
      1,
      'Elige Propiedad primero',
    ]);
    await fill(field(page.host, 'Título'), 'Gotera');
    await press(page.host, 'Crear Incidencia');
    expect(alert.mock.calls).toEqual([['Debes seleccionar un apartamento para la incidencia']]);
    expect(dialogs(page.host)).toEqual(['Nueva Incidencia']);
    expect(await store.getMaintenanceIssues()).toEqual([]);
  });

  it('resolving stamps resolved_at once; reopening brings the issue back to "Pendientes" with its resolution', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-10T09:00:00Z'));
    const store = await storeWithHomes();
    await store.saveMaintenanceIssue(stored('i1', { title: 'Grifo', status: 'IN_PROGRESS' }));
    await store.saveMaintenanceIssue(stored('i2', { title: 'Puerta', created_at: 1, priority: 'HIGH' }));
    await show(store);
    expect(titles()).toEqual(['Grifo', 'Puerta']);
    expect(rows()[1]!.className).toContain('border-l-orange-500');

    await click(rows()[0]!);
    expect(dialogs(page.host)).toEqual(['Detalle Incidencia']);
    expect(page.host.textContent).not.toContain('Resolución');
    await fill(field(page.host, 'Estado'), 'RESOLVED');
    await press(page.host, 'Guardar Cambios');
    expect(alert).toHaveBeenCalledWith('Para resolver la incidencia, debes firmar con tu nombre.');
    await fill(field(page.host, 'Notas de Resolución'), 'Junta nueva');
    await fill(field(page.host, 'Firma (Obligatoria)'), 'Pedro');
    await press(page.host, 'Guardar Cambios');
    await vi.waitFor(() => expect(titles()).toEqual(['Puerta']));
    const first = (await saved(store, 'i1')).resolved_at;
    expect(first! - Date.parse('2026-03-10T09:00:00Z')).toBeLessThan(60_000);

    vi.setSystemTime(new Date('2026-03-12T09:00:00Z'));
    await tab('Resueltas');
    expect(titles()).toEqual(['Grifo']);
    await click(rows()[0]!);
    await press(page.host, 'Guardar Cambios');
    await vi.waitFor(() => expect(dialogs(page.host)).toEqual([]));
    expect((await saved(store, 'i1')).resolved_at).toBe(first);

    await click(rows()[0]!);
    await fill(field(page.host, 'Estado'), 'OPEN');
    await press(page.host, 'Guardar Cambios');
    await vi.waitFor(() => expect(rows()).toHaveLength(0));
    await tab('Pendientes');
    expect(titles()).toEqual(['Grifo', 'Puerta']);
    expect(await saved(store, 'i1')).toMatchObject({
      status: 'OPEN',
      resolved_at: first,
      resolution_notes: 'Junta nueva',
      signature_name: 'Pedro',
      created_by: 'Administrador',
    });
    await tab('Todas');
    expect(titles()).toEqual(['Grifo', 'Puerta']);
  });

  it('an issue whose apartment is gone shows "Sin asignar" and keeps its apartment on save', async () => {
    const store = await storeWithHomes();
    await store.saveMaintenanceIssue(stored('i1', { apartment_id: 'gone', title: 'Ventana' }));
    await store.executeWithParams(
      "INSERT INTO apartments (id, property_id, name) VALUES ('a9', 'nowhere', 'Suelto')",
    );
    await store.saveMaintenanceIssue(stored('i2', { apartment_id: 'a9', title: 'Suelo', created_at: 1 }));
    await show(store);
    expect(rows()[0]!.textContent).toContain('Sin asignar');
    expect(rows()[1]!.textContent).toContain('Propiedad ??? / Suelto');
    await click(rows()[0]!);
    expect(field<HTMLSelectElement>(page.host, 'Propiedad').value).toBe('');
    expect(field<HTMLSelectElement>(page.host, 'Apartamento').disabled).toBe(true);
    await fill(field(page.host, 'Descripción Detallada'), 'No cierra');
    await press(page.host, 'Guardar Cambios');
    await vi.waitFor(() => expect(dialogs(page.host)).toEqual([]));
    expect(alert).not.toHaveBeenCalled();
    expect(await saved(store, 'i1')).toMatchObject({ apartment_id: 'gone', description: 'No cierra' });
  });

  it('a failed save shows the toast and keeps the form as it was', async () => {
    const store = await storeWithHomes();
    await show(store);
    vi.spyOn(store, 'saveMaintenanceIssue').mockRejectedValue(new Error('disco lleno'));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const failed = vi.spyOn(toast, 'error');
    await press(page.host, '+ Nueva Incidencia');
    await fill(field(page.host, 'Título'), 'Caldera');
    await fill(field(page.host, 'Descripción Detallada'), 'No calienta');
    await press(page.host, 'Crear Incidencia');
    await vi.waitFor(() => expect(failed).toHaveBeenCalledWith('No se pudo guardar: disco lleno'));
    expect(dialogs(page.host)).toEqual(['Nueva Incidencia']);
    expect(field<HTMLInputElement>(page.host, 'Título').value).toBe('Caldera');
    expect(field<HTMLTextAreaElement>(page.host, 'Descripción Detallada').value).toBe('No calienta');
    expect(buttonOf(page.host, 'Crear Incidencia').disabled).toBe(false);
  });
});
