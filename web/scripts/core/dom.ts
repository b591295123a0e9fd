// Reaching the page's fixed elements and building new ones. Text passed to the builder always
// enters the page as text, never as markup.

/** The element with this id; throws when the markup lacks it, which is a page defect. */
export function byId<T extends HTMLElement = HTMLElement>(id: string): T {
  const element = document.getElementById(id);
  if (!element) throw new Error(`the page has no element #${id}`);
  return element as T;
}

/**
 * A new element with attributes ("class" sets the class list) and children; strings become text
 * nodes. Event handler attributes are refused: handlers are attached with addEventListener.
 */
export function h<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  attributes: Readonly<Record<string, string>> = {},
  ...children: ReadonlyArray<Node | string>
): HTMLElementTagNameMap[K] {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (/^on/i.test(name)) throw new Error(`event handler attribute "${name}" refused`);
    if (name === 'class') element.className = value;
    else element.setAttribute(name, value);
  }
  element.append(...children);
  return element;
}
