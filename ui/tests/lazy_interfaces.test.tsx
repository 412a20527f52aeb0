import { screen, waitFor } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { FakeShell } from './fake_shell';
import { click, folderField, startPage, typeInto } from './page';

// A set: concurrent first imports may run a mock factory more than once.
const loaded = vi.hoisted(() => new Set<string>());
vi.mock('../src/shell/core', async (original) => (loaded.add('core'), original()));
vi.mock('../src/shell/event', async (original) => (loaded.add('event'), original()));
vi.mock('../src/shell/dialog', async (original) => (loaded.add('dialog'), original()));

describe('the shell interfaces', () => {
  it('are each loaded on first use, not with the page', async () => {
    await import('../src/App');
    expect([...loaded]).toEqual([]);

    const shell = new FakeShell({ load_settings: () => ({}), 'plugin:dialog|open': () => null });
    await startPage(shell);
    expect([...loaded].sort()).toEqual(['core', 'event']);

    await typeInto(folderField(), ' ');
    await click('保存并开始');
    await waitFor(() => expect(shell.sent('plugin:dialog|message')).toHaveLength(1));
    expect([...loaded].sort()).toEqual(['core', 'dialog', 'event']);

    await click('选择');
    expect(shell.sent('plugin:dialog|open')).toHaveLength(1);
    expect(loaded.size).toBe(3);
    expect(screen.getByText('保存并开始')).toBeTruthy();
  });
});
