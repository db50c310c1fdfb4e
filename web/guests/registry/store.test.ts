import { describe, expect, it } from 'vitest';
import { openStore } from '../../store/test-helpers';
import { blankRegistryUnit } from './store';

describe('registry store', () => {
  it('saves a unit in place with every field, and deleting its apartment takes it', async () => {
    const store = await openStore();
    await store.saveProperty({ id: 'p1', name: 'Casa' });
    await store.saveApartment({ id: 'a1', property_id: 'p1', name: 'Ático' });
    expect(await store.getRegistryUnit('a1')).toBeNull();
    const unit = { id: 'u1', apartment_id: 'a1', licencia_turistica: 'VFT-1', updated_at: 7 };
    await store.saveRegistryUnit(unit);
    expect(await store.getRegistryUnit('a1')).toEqual({
      ...blankRegistryUnit('a1', 7),
      id: 'u1',
      licencia_turistica: 'VFT-1',
    });
    await store.saveRegistryUnit({ ...unit, estado_tramitacion: 'en_curso' });
    expect(await store.query('SELECT id, estado_tramitacion FROM registry_units')).toEqual([
      { id: 'u1', estado_tramitacion: 'en_curso' },
    ]);
    await store.executeWithParams("DELETE FROM apartments WHERE id = 'a1'");
    expect(await store.getRegistryUnit('a1')).toBeNull();
  });

  it('lists presentations newest first, all or one unit, and updates one in place', async () => {
    const store = await openStore();
    const base = { tipo_tramite: 'modelo_anual_xbrl', estado: 'borrador', created_at: 1 };
    await store.savePresentation({ ...base, id: 'old', fecha_presentacion: '2025-01-02' });
    await store.savePresentation({
      ...base,
      id: 'new',
      fecha_presentacion: '2026-01-02',
      registry_unit_id: 'u1',
    });
    expect((await store.getPresentations()).map((p) => p.id)).toEqual(['new', 'old']);
    expect((await store.getPresentations('u1')).map((p) => p.id)).toEqual(['new']);
    await store.savePresentation({
      ...base,
      id: 'old',
      fecha_presentacion: '2025-01-02',
      estado: 'presentado',
      csv_acuse: 'ABC',
    });
    expect(
      await store.query(
        "SELECT estado, csv_acuse, xbrl_blob, ejercicio_fiscal FROM registry_presentations WHERE id = 'old'",
      ),
    ).toEqual([{ estado: 'presentado', csv_acuse: 'ABC', xbrl_blob: '', ejercicio_fiscal: null }]);
    expect(await store.query('SELECT COUNT(*) AS n FROM registry_presentations')).toEqual([{ n: 2 }]);
  });
});
