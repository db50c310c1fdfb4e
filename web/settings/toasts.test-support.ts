// Test support: a stand-in for the toast module that writes each toast into a list, its kind
// as a prefix ("ok: ", "error: ", "loading: "; plain toasts bare).
export function recordedToasts(toasts: string[]) {
  return {
    toast: Object.assign((m: string) => toasts.push(m), {
      success: (m: string) => toasts.push(`ok: ${m}`),
      error: (m: string) => toasts.push(`error: ${m}`),
      loading: (m: string) => (toasts.push(`loading: ${m}`), 1),
      dismiss: () => undefined,
      // a spinner ended with no result of its own closes by itself
      message: () => undefined,
    }),
  };
}
