import { ArrowDown, ArrowUp, Copy, Plus, Trash2 } from 'lucide-react';
import { useState } from 'react';
import type { Props } from './model';
import { itemTitle, type ArrayFieldDef } from './registry';
import { FieldInput } from './FieldInput';

interface Props_ {
  field: ArrayFieldDef;
  value: unknown;
  onChange: (items: Props[]) => void;
}

const asItems = (v: unknown): Props[] =>
  Array.isArray(v) ? v.map((i) => (i && typeof i === 'object' ? (i as Props) : {})) : [];

/** One list prop of the selected block: add, open, move, duplicate and delete its items. */
export function ArrayFieldEditor({ field, value, onChange }: Props_) {
  const items = asItems(value);
  const [open, setOpen] = useState<number | null>(null);

  const change = (next: Props[], openAt: number | null = open) => {
    onChange(next);
    setOpen(openAt);
  };
  const move = (i: number, step: number) => {
    const to = i + step;
    if (to < 0 || to >= items.length) return;
    const next = [...items];
    const [item] = next.splice(i, 1);
    next.splice(to, 0, item!);
    change(next, to);
  };

  return (
    <div className="rounded-xl border border-neutral-200 bg-white p-3" data-array-field={field.key}>
      <div className="mb-2 flex items-center justify-between">
        <span className="text-xs font-semibold text-neutral-700">{field.label}</span>
        <button
          type="button"
          className="inline-flex items-center gap-1 rounded-md bg-neutral-900 px-2 py-1 text-xs text-white"
          onClick={() => change([...items, structuredClone(field.defaultItem)], items.length)}
        >
          <Plus size={12} /> Añadir
        </button>
      </div>
      <ul className="space-y-1">
        {items.map((item, i) => (
          <li key={i} className="rounded-lg border border-neutral-100">
            <div className="group flex items-center gap-2 px-2 py-1.5 text-xs">
              <button
                type="button"
                className="flex flex-1 items-center gap-2 truncate text-left"
                onClick={() => setOpen(open === i ? null : i)}
              >
                <span className="text-neutral-400">{i + 1}</span>
                <span className="truncate">{itemTitle(item, field.itemLabel, i)}</span>
              </button>
              <span className="hidden gap-1 group-hover:flex group-focus-within:flex">
                <button type="button" title="Arriba" aria-label="Arriba" onClick={() => move(i, -1)}>
                  <ArrowUp size={12} />
                </button>
                <button type="button" title="Abajo" aria-label="Abajo" onClick={() => move(i, 1)}>
                  <ArrowDown size={12} />
                </button>
                <button
                  type="button"
                  title="Duplicar"
                  aria-label="Duplicar"
                  onClick={() =>
                    change([...items.slice(0, i + 1), structuredClone(item), ...items.slice(i + 1)], i + 1)
                  }
                >
                  <Copy size={12} />
                </button>
                <button
                  type="button"
                  title="Borrar"
                  aria-label="Borrar"
                  onClick={() => {
                    if (window.confirm('¿Borrar este ítem?'))
                      change(
                        items.filter((_, j) => j !== i),
                        null,
                      );
                  }}
                >
                  <Trash2 size={12} />
                </button>
              </span>
            </div>
            {open === i && (
              <div className="space-y-2 border-t border-neutral-100 p-2">
                {field.fields.map((f) => (
                  <FieldInput
                    key={f.key}
                    field={f}
                    value={item[f.key]}
                    onChange={(v) => change(items.map((it, j) => (j === i ? { ...it, [f.key]: v } : it)))}
                  />
                ))}
              </div>
            )}
          </li>
        ))}
      </ul>
    </div>
  );
}
