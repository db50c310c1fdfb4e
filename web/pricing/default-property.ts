import type { SQLiteStore } from '../store';

/** The property every project starts with, and the active one when none was chosen. */
export const DEFAULT_PROPERTY_ID = 'prop_default';

/** Gives a project without properties its first one; a project that has some is left alone. */
export async function seedDefaultProperty(store: SQLiteStore, projectId: string): Promise<void> {
  const properties = await store.getProperties();
  console.log('[INIT] propertiesCount: ', properties.length, ' for project: ', projectId);
  if (properties.length === 0) {
    const now = Date.now();
    await store.saveProperty({
      id: DEFAULT_PROPERTY_ID,
      name: 'Propiedad principal',
      is_active: true,
      timezone: 'Europe/Madrid',
      currency: 'EUR',
      created_at: now,
      updated_at: now,
    });
    console.log(`[SEED] created default property: ${DEFAULT_PROPERTY_ID}`);
  } else {
    const exists = properties.some((p) => p.id === DEFAULT_PROPERTY_ID);
    console.log(`[SEED] skipped (already has ${properties.length} properties, default_exists=${exists})`);
  }
}
