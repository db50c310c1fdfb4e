import { SQLiteStore } from '../store';

/** Bytes of a new project database holding only the default property. */
export async function newProjectDatabase(
  projectId: string,
  propertyName = 'Propiedad principal',
): Promise<Uint8Array> {
  const store = new SQLiteStore();
  try {
    await store.init({ projectId });
    const now = Date.now();
    await store.upsertRow('properties', {
      id: 'prop_default',
      name: propertyName || 'Propiedad principal',
      is_active: 1,
      timezone: 'Europe/Madrid',
      currency: 'EUR',
      created_at: now,
      updated_at: now,
    });
    return await store.export();
  } finally {
    await store.close();
  }
}
