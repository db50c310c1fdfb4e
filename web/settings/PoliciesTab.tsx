import { BookingPolicyEditor, GENERAL_POLICY_SCOPE_ID } from '../pricing';
import type { SQLiteStore } from '../store';

// The editor stays on the page after a save: closing it means nothing here.
const stay = () => {};

/** The general default booking policy, the one every scope without its own falls back to. */
export function PoliciesTab({ store }: { store: SQLiteStore | null }) {
  return (
    <div className="space-y-4">
      <div>
        <h2 className="text-xl font-semibold text-slate-900">Políticas por Defecto</h2>
        <p className="text-sm text-slate-500">Configura las políticas generales de reserva.</p>
      </div>
      <BookingPolicyEditor
        store={store}
        scopeType="PROPERTY"
        scopeId={GENERAL_POLICY_SCOPE_ID}
        onClose={stay}
      />
    </div>
  );
}
