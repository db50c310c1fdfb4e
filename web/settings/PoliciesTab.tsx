import { lazy, Suspense } from 'react';
import { GENERAL_POLICY_SCOPE_ID, loadBookingPolicyEditor } from '../pricing';
import type { SQLiteStore } from '../store';

const BookingPolicyEditor = lazy(async () => ({
  default: (await loadBookingPolicyEditor()).BookingPolicyEditor,
}));

export const POLICIES_TAB_LABEL = 'Políticas (Default)';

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
      <Suspense fallback={<div className="p-4 text-sm text-slate-500">Loading Policy...</div>}>
        <BookingPolicyEditor
          store={store}
          scopeType="PROPERTY"
          scopeId={GENERAL_POLICY_SCOPE_ID}
          onClose={stay}
        />
      </Suspense>
    </div>
  );
}
