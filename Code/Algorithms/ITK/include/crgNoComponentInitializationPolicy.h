#ifndef CRG_NO_COMPONENT_INITIALIZATION_POLICY_H
#define CRG_NO_COMPONENT_INITIALIZATION_POLICY_H

namespace crg
{
  namespace algorithm
  {
    namespace itk
    {
      /** Component initialization policy that leaves every component as it is. */
      class NoComponentInitializationPolicy
      {
      protected:
        template <class TComponent>
        void initializeComponent(TComponent*)
        {
        }

        template <class TComponent>
        void initializeComponentAfterAssembly(TComponent*)
        {
        }

        NoComponentInitializationPolicy() = default;
        ~NoComponentInitializationPolicy() = default;
      };
    } // namespace itk
  }   // namespace algorithm
} // namespace crg

#endif
