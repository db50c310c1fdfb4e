export function PageSpinner() {
  return (
    <div className="flex min-h-[50vh] w-full items-center justify-center" role="status" aria-label="Cargando">
      <div className="h-10 w-10 animate-spin rounded-full border-4 border-indigo-200 border-t-indigo-600" />
    </div>
  );
}
