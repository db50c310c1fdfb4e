// A new start: whether the remembered workspace opens, and what one query finds in it.
@PRELUDE@
if ((await layoutOrError()) === 'error') return { error: errorText() };
const store = (await projectManager()).getStore();
return { rows: (await store.query(@SQL@)).map((r) => Object.values(r)) };
