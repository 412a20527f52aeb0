/// <reference types="vitest/config" />
import preact from '@preact/preset-vite';
import { defineConfig } from 'vite';

export default defineConfig({
  plugins: [preact()],
  // The shell serves the page from its own scheme at "/", so every reference is absolute.
  base: '/',
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    // The picture must stay a file of its own: the document icon and the logo name it by path.
    assetsInlineLimit: 0,
    target: 'es2022',
    sourcemap: false,
  },
  test: {
    environment: 'happy-dom',
    include: ['tests/**/*.test.{ts,tsx}'],
    restoreMocks: true,
  },
});
