import { it } from 'vitest';
import { parseDocumentText } from './mrz';
it('dbg', () => {
  const l1 = 'I<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<', l2 = 'D231458907UTO7408122F1204159<<<<<<<6';
  for (let i = 0; i < l2.length; i++) if (l2[i] === '<') { const d = l2.slice(0, i) + l2.slice(i + 1); const r = parseDocumentText(l1 + '\n' + d, new Date(2026, 5, 1)); if (r.documento !== 'D23145890') console.log(i, d, JSON.stringify(r)); }
});
