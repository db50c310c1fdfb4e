import js from '@eslint/js';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

export default tseslint.config(
  // Page scripts the window tests fill in (@NAME@ placeholders) before they run.
  {
    ignores: [
      'dist/',
      'build/',
      'node_modules/',
      'public/',
      'coverage/',
      'tests/desktop*/window/',
      'tests/desktop/unit/bundle/',
    ],
  },
  {
    // The fixture page served by the test host.
    files: ['tests/desktop/fixture/**/*.js'],
    languageOptions: { globals: { ...globals.browser } },
  },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  {
    files: ['*.{js,mjs,ts}', 'scripts/**/*.mjs', 'bench/**/*.{ts,mjs}', 'tests/**/*.{ts,mjs}'],
    languageOptions: { globals: { ...globals.node } },
  },
);
