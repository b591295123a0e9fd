// The menu's About card: the licence texts of the libraries the page carries, read from the
// page's own notices file when first asked for.
import { byId } from '../core/dom';

const NOTICES = 'notices/THIRD-PARTY-NOTICES.txt';

async function readNotices(): Promise<string> {
  const response = await fetch(NOTICES);
  if (!response.ok) throw new Error(`${response.status}`);
  return response.text();
}

export function initAboutCard(): void {
  const button = byId<HTMLButtonElement>('menu-notices-btn');
  const text = byId('menu-notices-text');
  button.addEventListener('click', async () => {
    const show = text.hidden;
    if (show && !text.textContent) {
      try {
        text.textContent = await readNotices();
      } catch (error) {
        text.textContent = `The licence texts could not be read (${String(error)}). They are installed beside the program's documentation.`;
      }
    }
    text.hidden = !show;
    button.setAttribute('aria-expanded', String(show));
    button.textContent = show ? 'Hide licence texts' : 'Show licence texts';
  });
}
