import type { ReactNode } from 'react';

/** One tab of a guest page's tab row. */
export function TabButton({
  selected,
  onSelect,
  children,
}: {
  selected: boolean;
  onSelect: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      role="tab"
      aria-selected={selected}
      className={`rounded-lg px-3 py-1.5 text-sm font-semibold ${selected ? 'bg-white text-indigo-700 shadow' : 'text-slate-600'}`}
      onClick={onSelect}
    >
      {children}
    </button>
  );
}
