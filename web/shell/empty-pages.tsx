import { EmptyPage } from './empty-page';

// Pages whose subsystems have not landed yet: each renders an empty route, so the frame and
// its menu work end to end. A subsystem replaces its loader in routes.tsx with its own module.

const empty = (name: string) => {
  const Page = () => <EmptyPage name={name} />;
  Page.displayName = name;
  return Page;
};

export const QualityAssurance = empty('QualityAssurance');
export const Diagnostics = empty('Diagnostics');
