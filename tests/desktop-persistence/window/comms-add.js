// Connects a mailbox and a WhatsApp number through the accounts screen, then saves the project.
@PRELUDE@
await until(() => document.querySelector('aside'), 'the layout');
const type = (label, value) => {
  const field = [...document.querySelectorAll('label')]
    .find((l) => l.querySelector('span')?.textContent === label)
    ?.querySelector('input');
  if (!field) throw new Error(`no field ${label}`);
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, value);
  field.dispatchEvent(new Event('input', { bubbles: true }));
};
// Labels are shown upper-case, so they are found by their text, not as shown.
const hasLabel = (text) => [...document.querySelectorAll('label span')].some((s) => s.textContent === text);
const cards = () => [...document.querySelectorAll('[data-testid="account-card"]')].map((c) => c.innerText.replace(/\s+/g, ' ').trim());
location.hash = '/comms';
(await until(() => document.querySelector('button[title="Configurar Cuentas"]'), 'the accounts button')).click();
(await until(() => document.querySelector('button[aria-label="Añadir Canal"]'), 'the add button')).click();
await until(() => hasLabel('Contraseña (App Password)'), 'the e-mail form');
type('Email', 'reservas@ventana.es');
type('Contraseña (App Password)', @PASSWORD@);
await click('Guardar Cuenta');
await until(() => cards().length === 1, 'the e-mail account listed');
(await until(() => document.querySelector('button[aria-label="Añadir Canal"]'), 'the add button')).click();
await click('WhatsApp API');
await until(() => hasLabel('System User Access Token'), 'the WhatsApp form');
type('Phone Number ID', '100000000000001');
type('System User Access Token', @TOKEN@);
await click('Guardar Cuenta');
await until(() => cards().length === 2, 'the WhatsApp account listed');
const html = document.documentElement.outerHTML;
const pm = await projectManager();
await pm.saveProject();
return { cards: cards(), leaks: [@PASSWORD@, @TOKEN@, 'ENC::'].filter((s) => html.includes(s)) };
