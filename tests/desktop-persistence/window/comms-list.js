// Next start: the connected accounts are listed, no credential on the page.
@PRELUDE@
await until(() => document.querySelector('aside'), 'the layout');
location.hash = '/comms';
(await until(() => document.querySelector('button[title="Configurar Cuentas"]'), 'the accounts button')).click();
const cards = () => [...document.querySelectorAll('[data-testid="account-card"]')].map((c) => c.innerText.replace(/\s+/g, ' ').trim());
await until(() => cards().length === 2, 'both accounts listed');
const html = document.documentElement.outerHTML;
return { cards: cards(), leaks: [@PASSWORD@, @TOKEN@, 'ENC::'].filter((s) => html.includes(s)) };
