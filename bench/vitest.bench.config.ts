import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['bench/**/*.bench-run.ts', 'bench/**/*.bench-run.tsx'],
    environment: 'node',
    setupFiles: ['web/test-setup.ts'],
    testTimeout: 600_000,
    pool: 'forks',
  },
});
