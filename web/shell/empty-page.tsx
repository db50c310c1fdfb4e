export function EmptyPage({ name }: { name: string }) {
  return <section data-page={name} className="min-h-[50vh]" />;
}
