import { SQLiteStore, registerStoreMethods, type Row } from '../../store';

/** A row of `registry_units`: one apartment's registration data and its progress. */
export interface RegistryUnit {
  id: string;
  apartment_id: string;
  referencia_catastral?: string | null;
  licencia_turistica?: string | null;
  identificador_registral?: string | null;
  direccion_completa?: string | null;
  municipio?: string | null;
  provincia?: string | null;
  codigo_postal?: string | null;
  titularidad?: string | null;
  estado_tramitacion?: RegistryStatus | string | null;
  numero_registro_oficial?: string | null;
  fecha_solicitud?: string | null;
  fecha_resolucion?: string | null;
  notas_internas?: string | null;
  updated_at?: number | null;
}

export type RegistryStatus = 'pendiente' | 'en_curso' | 'registrado' | 'subsanacion' | 'rechazado';

/** A row of `registry_presentations`: one filing, a draft until its receipt is recorded. */
export interface RegistryPresentation {
  id: string;
  registry_unit_id?: string | null;
  tipo_tramite: string;
  ejercicio_fiscal?: number | null;
  fecha_presentacion: string;
  estado: 'borrador' | 'presentado' | string;
  csv_acuse?: string | null;
  xbrl_blob?: string | null;
  observaciones?: string | null;
  created_at?: number | null;
}

const UNIT_TEXTS = [
  'referencia_catastral',
  'licencia_turistica',
  'identificador_registral',
  'direccion_completa',
  'municipio',
  'provincia',
  'codigo_postal',
  'numero_registro_oficial',
  'notas_internas',
] as const;

/** A new unit for an apartment: nothing filled in, "pendiente". */
export function blankRegistryUnit(apartmentId: string, now = Date.now()): RegistryUnit {
  const unit: RegistryUnit = { id: crypto.randomUUID(), apartment_id: apartmentId };
  for (const name of UNIT_TEXTS) unit[name] = '';
  return {
    ...unit,
    titularidad: 'explotacion',
    estado_tramitacion: 'pendiente',
    fecha_solicitud: null,
    fecha_resolucion: null,
    updated_at: now,
  };
}

const registryMethods = {
  /** The first unit of that apartment, or null. */
  async getRegistryUnit(this: SQLiteStore, apartmentId: string): Promise<RegistryUnit | null> {
    const row = (
      await this.query('SELECT * FROM registry_units WHERE apartment_id = ? LIMIT 1', [apartmentId])
    )[0];
    return row ? (row as unknown as RegistryUnit) : null;
  },

  /** Saves every field of the unit in place. */
  async saveRegistryUnit(this: SQLiteStore, unit: RegistryUnit): Promise<void> {
    const row: Record<string, unknown> = {
      id: unit.id,
      apartment_id: unit.apartment_id,
      titularidad: unit.titularidad || 'explotacion',
      estado_tramitacion: unit.estado_tramitacion || 'pendiente',
      fecha_solicitud: unit.fecha_solicitud ?? null,
      fecha_resolucion: unit.fecha_resolucion ?? null,
      updated_at: unit.updated_at ?? Date.now(),
    };
    for (const name of UNIT_TEXTS) row[name] = unit[name] ?? '';
    await this.upsertRow('registry_units', row);
  },

  /** All presentations, or one unit's, newest presentation date first. */
  async getPresentations(this: SQLiteStore, unitId?: string): Promise<RegistryPresentation[]> {
    const rows: Row[] = unitId
      ? await this.query(
          'SELECT * FROM registry_presentations WHERE registry_unit_id = ? ORDER BY fecha_presentacion DESC',
          [unitId],
        )
      : await this.query('SELECT * FROM registry_presentations ORDER BY fecha_presentacion DESC');
    return rows as unknown as RegistryPresentation[];
  },

  /** Saves every field of the presentation in place. */
  async savePresentation(this: SQLiteStore, p: RegistryPresentation): Promise<void> {
    await this.upsertRow('registry_presentations', {
      id: p.id,
      registry_unit_id: p.registry_unit_id ?? null,
      tipo_tramite: p.tipo_tramite,
      ejercicio_fiscal: p.ejercicio_fiscal ?? null,
      fecha_presentacion: p.fecha_presentacion,
      estado: p.estado || 'borrador',
      csv_acuse: p.csv_acuse ?? '',
      xbrl_blob: p.xbrl_blob ?? '',
      observaciones: p.observaciones ?? '',
      created_at: p.created_at ?? Date.now(),
    });
  },
};

type RegistryMethods = typeof registryMethods;

declare module '../../store/store' {
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type
  interface SQLiteStore extends RegistryMethods {}
}

export function registerRegistryStore(): void {
  registerStoreMethods('registry', registryMethods);
}
