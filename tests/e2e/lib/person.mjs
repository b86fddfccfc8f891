// What a person does in a page, through WebDriver: find a control by its role
// and accessible name, click it, rest the pointer on it, press a key.
const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

export const KEYS = {
  ArrowLeft: '\uE012',
  ArrowRight: '\uE014',
  Escape: '\uE00C',
  Space: '\uE00D',
};

// The visible element with this role and accessible name (aria-label, else its
// text), inside the element matching within when given; null when none.
const FIND = `
  const [role, name, within] = arguments;
  const root = within ? document.querySelector(within) : document;
  if (!root) return null;
  const roleOf = (el) => el.getAttribute('role') || (el.tagName === 'BUTTON' ? 'button' : el.tagName === 'A' ? 'link' : '');
  const nameOf = (el) => (el.getAttribute('aria-label') || el.textContent || '').replace(/\\s+/g, ' ').trim();
  const matches = (el) => roleOf(el) === role && (name instanceof Object
    ? new RegExp(name.source).test(nameOf(el)) : nameOf(el) === name);
  return [...root.querySelectorAll('button, a, [role]')].find((el) => matches(el) && el.getClientRects().length > 0) || null;`;

export async function find(app, role, name, { within = null } = {}) {
  const wanted = name instanceof RegExp ? { source: name.source } : name;
  const el = await app.execute(FIND, [role, wanted, within]);
  return el ? el[ELEMENT_KEY] : null;
}

export function click(app, element) {
  return app.driver.cmd('POST', `/element/${element}/click`, {});
}

/** Finds the control (waiting for it) and clicks it. */
export async function clickControl(app, waitFor, role, name, options = {}) {
  const element = await waitFor(() => find(app, role, name, options).then((el) => el ?? undefined),
    { what: `the ${role} "${name}"` });
  await click(app, element);
}

export function hover(app, element) {
  return app.driver.cmd('POST', '/actions', {
    actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
      actions: [{ type: 'pointerMove', duration: 0, origin: { [ELEMENT_KEY]: element }, x: 0, y: 0 }] }],
  });
}

export function press(app, key) {
  return app.driver.cmd('POST', '/actions', {
    actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
  });
}
