import { describe, expect, test, vi } from 'vitest';
import { onDataChanged } from '../store';
import { openStore } from '../store/test-helpers';

describe('built-in e-mail templates', () => {
  test('a new database gets the four seeds, each signalled once it is open', async () => {
    const seen = vi.fn();
    const off = onDataChanged(seen);
    const store = await openStore();
    off();
    const names = (await store.getMarketingEmailTemplates()).map((t) => t.name).sort();
    expect(names).toEqual([
      'Cumpleaños - Familiar',
      'Escapada Romántica',
      'Repetidores - Gracias',
      'Última hora - Descuento',
    ]);
    expect(seen.mock.calls.filter((c) => c[0].entity === 'marketing_templates')).toHaveLength(4);
    const birthday = (await store.getMarketingEmailTemplates()).find(
      (t) => t.name === 'Cumpleaños - Familiar',
    )!;
    expect(JSON.parse(birthday.template_spec_json).body.text).toMatch(
      /^Hola \{\{nombre\}\},\n\nTodo el equipo/,
    );
  });

  test('a database with any template gets none; an emptied one is seeded again at its next open', async () => {
    const store = await openStore();
    await store.execute('DELETE FROM marketing_email_templates');
    await store.saveMarketingEmailTemplate({
      id: 'mine',
      name: 'Mía',
      template_spec_json: '{}',
      created_at: 1,
      updated_at: 1,
    });
    await store.load(await store.export());
    expect((await store.getMarketingEmailTemplates()).map((t) => t.id)).toEqual(['mine']);
    await store.execute('DELETE FROM marketing_email_templates');
    await store.load(await store.export());
    expect(await store.getMarketingEmailTemplates()).toHaveLength(4);
  });
});
