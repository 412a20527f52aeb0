import { screen, waitFor } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { CommandError, FakeShell } from './fake_shell';
import { click, folderField, saveAndStart, settle, startPage, typeInto } from './page';

const lastSavedLine = () => document.querySelector('.last-saved')?.textContent ?? null;

async function runningPage(takeScreenshot: () => unknown) {
  const shell = new FakeShell({
    load_settings: () => ({ save_path: '/shots' }),
    save_settings: () => null,
    register_hotkey: () => null,
    take_screenshot: takeScreenshot,
  });
  await startPage(shell);
  await saveAndStart();
  return shell;
}

describe('the capture action', () => {
  // Each row is a series of take_screenshot answers and the line shown after each.
  const cases: { name: string; answers: unknown[]; lines: (string | null)[] }[] = [
    { name: 'a path is shown', answers: ['/shots/1.png'], lines: ['上次保存: /shots/1.png'] },
    { name: 'an empty text shows nothing', answers: [''], lines: [null] },
    { name: 'a reply that is no text shows nothing', answers: [null], lines: [null] },
    { name: 'a failure shows nothing', answers: [new CommandError('No screen found')], lines: [null] },
    {
      name: 'a failure or an empty text keeps the last path',
      answers: ['/shots/1.png', new CommandError('请先设置保存目录'), '', '/shots/2.png'],
      lines: ['上次保存: /shots/1.png', '上次保存: /shots/1.png', '上次保存: /shots/1.png', '上次保存: /shots/2.png'],
    },
  ];

  it.each(cases)('$name', async ({ answers, lines }) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const queue = [...answers];
    const shell = await runningPage(() => {
      const answer = queue.shift();
      if (answer instanceof CommandError) throw answer;
      return answer;
    });
    expect(lastSavedLine()).toBeNull();
    for (const line of lines) {
      await click('立即截图');
      expect(lastSavedLine()).toBe(line);
    }
    expect(shell.sent('take_screenshot')).toEqual(answers.map(() => ({})));
    const failures = answers.filter((answer) => answer instanceof CommandError) as CommandError[];
    expect(errors.mock.calls).toEqual(failures.map((failure) => ['Failed to invoke take_screenshot:', failure.text]));
  });

  it('answers every trigger-screenshot, on the settings panel too', async () => {
    let n = 0;
    const shell = new FakeShell({
      load_settings: () => ({}),
      save_settings: () => null,
      register_hotkey: () => null,
      take_screenshot: () => `/shots/${++n}.png`,
    });
    await startPage(shell);
    shell.emit('trigger-screenshot');
    await waitFor(() => expect(shell.sent('take_screenshot')).toHaveLength(1));
    shell.emit('trigger-screenshot');
    await waitFor(() => expect(shell.sent('take_screenshot')).toHaveLength(2));
    await settle();

    await typeInto(folderField(), '/shots');
    await saveAndStart();
    expect(lastSavedLine()).toBe('上次保存: /shots/2.png');

    shell.emit('trigger-screenshot');
    await waitFor(() => expect(lastSavedLine()).toBe('上次保存: /shots/3.png'));
  });

  it('shows the line below the hot key and above the buttons', async () => {
    await runningPage(() => '/a/very/long/path/1.png');
    await click('立即截图');
    const panel = screen.getByText('ZEFU截图运行中').parentElement!;
    const order = [...panel.children].map((el) => el.className);
    expect(order).toEqual(['running-logo', 'running-title', 'running-text', 'last-saved', 'running-buttons']);
    expect(screen.getByText('ZEFU截图运行中').previousElementSibling?.getAttribute('alt')).toBe('ZEFU');
    expect(panel.querySelector('.running-text')?.textContent).toBe('按 Alt+Shift+S 或点击下方按钮进行截图');
  });
});
