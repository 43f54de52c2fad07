#ifndef CRG_DEFAULT_SL_STATIC_POLICY_H
#define CRG_DEFAULT_SL_STATIC_POLICY_H

namespace crg
{
  namespace core
  {
    namespace services
    {
      /** Static load policy of the static provider stacks: the stack is
       * created on first use and filled by its own load policy. */
      template <class TConcreteStack>
      class DefaultSLStaticPolicy
      {
      public:
        using ConcreteStackType = TConcreteStack;
        using ConcreteStackPointer = typename TConcreteStack::Pointer;

        /** A new stack, emptied and then filled by its load policy (each step
         * under the stack's own mutex). */
        static ConcreteStackPointer createStack()
        {
          ConcreteStackPointer stack = ConcreteStackType::New(false);
          stack->clear();
          stack->loadByPolicy();
          return stack;
        }

      protected:
        DefaultSLStaticPolicy() = default;
        ~DefaultSLStaticPolicy() = default;
      };
    } // namespace services
  } // namespace core
} // namespace crg

#endif
