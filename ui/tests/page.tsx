import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, expect } from 'vitest';
import { App } from '../src/App';
import { FakeShell, removeShell } from './fake_shell';

afterEach(() => {
  cleanup();
  removeShell();
});

// Lets pending replies, dynamic imports and re-renders run to their end.
export async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 10; i++) await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

export async function startPage(shell: FakeShell) {
  shell.install();
  const view = render(<App />);
  await waitFor(() => expect(shell.commands()).toContain('plugin:event|listen'));
  await settle();
  return view;
}

export const hotkeyField = () => screen.getByPlaceholderText('点击这里后按下快捷键组合') as HTMLInputElement;
export const folderField = () => screen.getByPlaceholderText('请选择保存目录') as HTMLInputElement;
export const prefixField = () => screen.queryByPlaceholderText('输入前缀，例如: 教程_') as HTMLInputElement | null;
export const button = (name: string) => screen.getByRole('button', { name });

export function selectedCards(): string[] {
  return [...document.querySelectorAll('.option-card.selected .option-title')].map((el) => el.textContent ?? '');
}

export async function click(name: string): Promise<void> {
  fireEvent.click(button(name));
  await settle();
}

export async function typeInto(field: HTMLInputElement, value: string): Promise<void> {
  fireEvent.input(field, { target: { value } });
  await settle();
}

export async function saveAndStart(): Promise<void> {
  await click('保存并开始');
  await waitFor(() => screen.getByText('ZEFU截图运行中'));
}

export async function chooseCard(title: string): Promise<void> {
  fireEvent.click(screen.getByText(title).closest('label')!);
  await settle();
}
